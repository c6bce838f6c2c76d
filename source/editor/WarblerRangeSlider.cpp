#include "WarblerRangeSlider.h"

namespace
{
constexpr double lowestFrequency = 20.0;
constexpr double highestFrequency = 20000.0;
constexpr double logSpan = 6.907755278982137; // ln (20000 / 20)

const juce::Colour backgroundColour { 0xd9eee1c5 };
const juce::Colour trackColour { 0x66354b47 };
const juce::Colour bandColour { 0xff779d80 };
const juce::Colour thumbFill { 0xfff3d5a7 };
const juce::Colour thumbInk { 0xff354b47 };

juce::NormalisableRange<double> logFrequencyRange()
{
    return { lowestFrequency, highestFrequency,
             [](double, double, double proportion)
             { return lowestFrequency * std::pow(highestFrequency / lowestFrequency, proportion); },
             [](double, double, double frequency) { return std::log(frequency / lowestFrequency) / logSpan; } };
}

double rawValue(juce::AudioProcessorValueTreeState& state, const char* id, double fallback)
{
    if (auto* value = state.getRawParameterValue(id))
        return (double)value->load();

    return fallback;
}
} // namespace

WarblerRangeSlider::WarblerRangeSlider(juce::AudioProcessorValueTreeState& state) : valueTreeState(state)
{
    setTitle("FILTER");
    setSliderStyle(juce::Slider::TwoValueHorizontal);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setNormalisableRange(logFrequencyRange());
    setTooltip("FILTER: left cuts lows, right cuts highs. Both ends = bypass. Shift-drag for precision.");
    refresh();
}

WarblerRangeSlider::~WarblerRangeSlider() = default;

void WarblerRangeSlider::refresh()
{
    double hp = rawValue(valueTreeState, "filterHp", lowestFrequency);
    double lp = rawValue(valueTreeState, "filterLp", highestFrequency);

    hp = (!std::isfinite(hp) || hp < lowestFrequency) ? lowestFrequency : juce::jmin(hp, highestFrequency);
    lp = !std::isfinite(lp) ? highestFrequency : juce::jlimit(lowestFrequency, highestFrequency, lp);

    if (hp > lp)
        hp = lp = std::sqrt(hp * lp);

    updating = true;
    setMinAndMaxValues(hp, lp, juce::dontSendNotification);
    updating = false;
    repaint();
}

void WarblerRangeSlider::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float cy = (float)getHeight() / 2.0f;
    const auto xFor = [w](double f) { return 10.0f + (w - 20.0f) * (float)(std::log(f / lowestFrequency) / logSpan); };
    const float xMin = xFor(getMinValue());
    const float xMax = xFor(getMaxValue());

    g.setColour(backgroundColour);
    g.fillRoundedRectangle(6.0f, cy - 6.0f, w - 12.0f, 12.0f, 3.0f);

    g.setColour(trackColour);
    g.drawLine(10.0f, cy + 1.0f, w - 10.0f, cy, 1.3f);

    g.setColour(bandColour);
    g.drawLine(xMin, cy, xMax, cy, 4.0f);

    for (const float x : { xMin, xMax })
    {
        juce::Path thumb;
        thumb.startNewSubPath(x - 5.0f, cy - 7.0f);
        thumb.lineTo(x + 4.0f, cy - 8.0f);
        thumb.lineTo(x + 6.0f, cy + 6.0f);
        thumb.lineTo(x - 4.0f, cy + 7.0f);
        thumb.closeSubPath();

        g.setColour(thumbFill);
        g.fillPath(thumb);
        g.setColour(thumbInk);
        g.strokePath(thumb, juce::PathStrokeType(1.1f));
        g.drawLine(x, cy - 3.0f, x, cy + 3.0f, 1.0f);
    }
}
