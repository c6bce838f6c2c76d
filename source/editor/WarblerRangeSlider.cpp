#include "WarblerRangeSlider.h"

#include "FilterFrequency.h"
#include "ParameterIds.h"
#include "SliderKeys.h"
#include "WarblerPalette.h"

namespace
{
constexpr float precisionDragScale = 0.1f; // shift-drag moves the thumb ten times less than the mouse
constexpr double fineKeyStepShare = 0.01;  // of the logarithmic scale: an arrow key moves about 7 %

const juce::Colour backgroundColour = cream.withAlpha((juce::uint8)0xd9); // slightly see-through
const juce::Colour trackColour = inkWithAlpha(0x66);                      // faint
const juce::Colour bandColour { 0xff779d80 };                             // sage green pass band
const juce::Colour thumbFill { 0xfff3d5a7 };

juce::NormalisableRange<double> logFrequencyRange()
{
    return { warbler::lowestFilterFrequency, warbler::highestFilterFrequency,
             [](double, double, double proportion) { return warbler::filterScaleFrequency(proportion); },
             [](double, double, double frequency) { return warbler::filterScaleProportion(frequency); } };
}

juce::RangedAudioParameter& parameterOf(juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = state.getParameter(id);
    jassert(parameter != nullptr);
    return *parameter;
}

// Under the thumb the keys move, while the control holds the keyboard.
void paintKeyboardMark(juce::Graphics& g, float x, float cy)
{
    g.setColour(ink);
    g.fillRoundedRectangle(x - 5.0f, cy + 9.0f, 10.0f, 2.0f, 1.0f);
}

void paintThumb(juce::Graphics& g, float x, float cy)
{
    juce::Path thumb;
    thumb.startNewSubPath(x - 5.0f, cy - 7.0f);
    thumb.lineTo(x + 4.0f, cy - 8.0f);
    thumb.lineTo(x + 6.0f, cy + 6.0f);
    thumb.lineTo(x - 4.0f, cy + 7.0f);
    thumb.closeSubPath();

    g.setColour(thumbFill);
    g.fillPath(thumb);
    g.setColour(ink);
    g.strokePath(thumb, juce::PathStrokeType(1.1f));
    g.drawLine(x, cy - 3.0f, x, cy + 3.0f, 1.0f);
}
} // namespace

WarblerRangeSlider::WarblerRangeSlider(juce::AudioProcessorValueTreeState& state) : valueTreeState(state)
{
    setTitle("FILTER");
    setSliderStyle(juce::Slider::TwoValueHorizontal);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setNormalisableRange(logFrequencyRange());
    setTooltip("FILTER: left cuts lows, right cuts highs. Both ends = bypass. Shift-drag for precision.");

    lowAttachment = std::make_unique<juce::ParameterAttachment>(parameterOf(state, warbler::parameterId::filterHp),
                                                                [this](float) { refresh(); });
    highAttachment = std::make_unique<juce::ParameterAttachment>(parameterOf(state, warbler::parameterId::filterLp),
                                                                 [this](float) { refresh(); });

    onDragStart = [this] { startThumbDrag(); };
    onDragEnd = [this] { endThumbDrag(); };
    onValueChange = [this] { writeThumbValues(); };

    lowAttachment->sendInitialUpdate();
    highAttachment->sendInitialUpdate();
}

WarblerRangeSlider::~WarblerRangeSlider()
{
    if (dragging)
        attachmentFor(activeThumb).endGesture();

    // juce::Slider reports the end of an interrupted drag while it is torn down, after these
    // members are gone; the callbacks must not reach them then.
    dragging = false;
    onDragStart = nullptr;
    onDragEnd = nullptr;
    onValueChange = nullptr;

    highAttachment.reset();
    lowAttachment.reset();
}

juce::ParameterAttachment& WarblerRangeSlider::attachmentFor(int thumb)
{
    return thumb == minimumThumb ? *lowAttachment : *highAttachment;
}

void WarblerRangeSlider::startThumbDrag()
{
    dragging = true;
    activeThumb = getThumbBeingDragged() == minimumThumb ? minimumThumb : maximumThumb;
    attachmentFor(activeThumb).beginGesture();
}

void WarblerRangeSlider::endThumbDrag()
{
    // The slider reports drag values asynchronously; the last one may still be on its way when
    // the button comes up. Write it now, inside the gesture, so the final position is not lost.
    writeThumbValues();
    attachmentFor(activeThumb).endGesture();
    dragging = false;
    refresh();
}

void WarblerRangeSlider::writeThumbValues()
{
    if (updating)
        return;

    if (dragging)
    {
        if (activeThumb == minimumThumb)
            lowAttachment->setValueAsPartOfGesture((float)getMinValue());
        else
            highAttachment->setValueAsPartOfGesture((float)getMaxValue());

        return;
    }

    // A late value report of a position refresh() itself placed (for instance one still queued
    // when a drag ended) carries nothing from the user, and writing it would store a crossed
    // pair's mean.
    if (juce::exactlyEqual(getMinValue(), shownMinimum) && juce::exactlyEqual(getMaxValue(), shownMaximum))
        return;

    // Both values are taken first: writing the high-pass corner refreshes the thumbs from the
    // parameters, which would put the old low-pass value back before it is written.
    const auto minimum = (float)getMinValue();
    const auto maximum = (float)getMaxValue();
    lowAttachment->setValueAsCompleteGesture(minimum);
    highAttachment->setValueAsCompleteGesture(maximum);
}

void WarblerRangeSlider::refresh()
{
    const auto corners = warbler::displayedFilterCorners(valueTreeState);

    updating = true;
    setMinAndMaxValues(corners.highPass, corners.lowPass, juce::dontSendNotification);
    shownMinimum = getMinValue();
    shownMaximum = getMaxValue();
    updating = false;
    repaint();
}

void WarblerRangeSlider::mouseDown(const juce::MouseEvent& e)
{
    mouseDownPosition = e.position;
    juce::Slider::mouseDown(e);
}

void WarblerRangeSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mods.isShiftDown())
    {
        juce::Slider::mouseDrag(e);
        return;
    }

    // Precision is measured from where the button went down, so pressing shift mid-drag pulls
    // the thumb back to a tenth of the way from that point to the mouse. The copy keeps every
    // other field (shift included); its integer x and y are the rounded new position.
    const auto position = mouseDownPosition + (e.position - mouseDownPosition) * precisionDragScale;
    juce::Slider::mouseDrag(e.withNewPosition(position));
}

void WarblerRangeSlider::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float cy = (float)getHeight() / 2.0f;
    const auto xFor = [w](double f) { return 10.0f + (w - 20.0f) * (float)warbler::filterScaleProportion(f); };
    const float xMin = xFor(getMinValue());
    const float xMax = xFor(getMaxValue());

    g.setColour(backgroundColour);
    g.fillRoundedRectangle(6.0f, cy - 6.0f, w - 12.0f, 12.0f, 3.0f);

    g.setColour(trackColour);
    g.drawLine(10.0f, cy + 1.0f, w - 10.0f, cy, 1.3f);

    g.setColour(bandColour);
    g.drawLine(xMin, cy, xMax, cy, 4.0f);

    paintThumb(g, xMin, cy);
    paintThumb(g, xMax, cy);

    if (hasKeyboardFocus(false))
        paintKeyboardMark(g, keyboardThumb == minimumThumb ? xMin : xMax, cy);
}

// Tab forwards enters at the left thumb, Shift-Tab backwards at the right one.
void WarblerRangeSlider::focusGainedWithDirection(FocusChangeType cause, FocusChangeDirection direction)
{
    keyboardThumb = direction == FocusChangeDirection::backward ? maximumThumb : minimumThumb;
    repaint();
    juce::Slider::focusGainedWithDirection(cause, direction);
}

void WarblerRangeSlider::focusLost(FocusChangeType cause)
{
    repaint();
    juce::Slider::focusLost(cause);
}

bool WarblerRangeSlider::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (key.isKeyCode(juce::KeyPress::tabKey) && !modifiers.isCommandDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown())
    {
        const int next = modifiers.isShiftDown() ? minimumThumb : maximumThumb;

        if (keyboardThumb == next)
            return false; // on past the control

        keyboardThumb = next;
        repaint();
        return true;
    }

    return moveKeyboardThumb(key);
}

// Steps are taken on the logarithmic scale, as the thumbs are drawn: a hundredth of it for an
// arrow key, a tenth (about an octave) for a coarse step. A thumb stops at the other one, and
// each press is one host gesture on its own corner.
bool WarblerRangeSlider::moveKeyboardThumb(const juce::KeyPress& key)
{
    const auto step = warbler::keyStepFor(key);

    if (step.kind == warbler::KeyStep::Kind::none || !isEnabled())
        return false;

    const bool low = keyboardThumb == minimumThumb;
    const double proportion = warbler::filterScaleProportion(low ? getMinValue() : getMaxValue());

    const double moved = [&]
    {
        switch (step.kind)
        {
        case warbler::KeyStep::Kind::fine:
            return proportion + step.direction * fineKeyStepShare;
        case warbler::KeyStep::Kind::coarse:
            return proportion + step.direction * warbler::coarseStepShare;
        case warbler::KeyStep::Kind::toEnd:
            return step.direction > 0 ? 1.0 : 0.0;
        case warbler::KeyStep::Kind::none:
            break;
        }
        return proportion;
    }();

    const double frequency = warbler::filterScaleFrequency(juce::jlimit(0.0, 1.0, moved));
    const double target = low ? juce::jmin(frequency, getMaxValue()) : juce::jmax(frequency, getMinValue());

    attachmentFor(keyboardThumb).setValueAsCompleteGesture((float)target);
    return true;
}
