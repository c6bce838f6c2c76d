#include "FilterFrequency.h"

#include "ParameterIds.h"
#include "ParameterWrites.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace warbler
{
namespace
{
// The parameter object's own value rather than the tree's raw copy: JUCE tells the newest
// listeners first, so while a message-thread change reaches the slider's attachment the tree's
// copy still holds the previous value. Both are the same number once the change has settled.
double currentParameterValue(juce::AudioProcessorValueTreeState& state, const char* id, double missing)
{
    auto* parameter = state.getParameter(id);

    if (parameter == nullptr)
        return missing;

    if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*>(parameter))
        return (double)floatParameter->get();

    return (double)parameter->convertFrom0to1(parameter->getValue());
}

bool isTrimmedByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();

    while (begin < end && isTrimmedByte(text[begin]))
        ++begin;

    while (end > begin && isTrimmedByte(text[end - 1]))
        --end;

    return text.substr(begin, end - begin);
}

// Byte by byte so that multi-byte UTF-8 sequences pass through untouched.
std::string asciiLowerCase(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');

    return text;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes one unit suffix and returns its multiplier.
double takeUnit(std::string& text)
{
    struct Unit
    {
        const char* suffix;
        double multiplier;
    };

    for (const Unit unit : { Unit { "khz", 1000.0 }, Unit { "hz", 1.0 }, Unit { "k", 1000.0 } })
    {
        if (endsWith(text, unit.suffix))
        {
            text.resize(text.size() - std::char_traits<char>::length(unit.suffix));
            return unit.multiplier;
        }
    }

    return 1.0;
}

std::optional<double> readWholeNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;

    std::istringstream stream(text);
    stream.imbue(std::locale::classic());

    double number = 0.0;
    stream >> number;

    if (stream.fail())
        return std::nullopt;

    // Skipping trailing whitespace at the end of the text sets the fail bit as well as the end
    // bit, so only the end bit says whether anything was left over.
    stream >> std::ws;

    if (!stream.eof())
        return std::nullopt;

    return number;
}

std::string twoDecimals(double hertz)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(2) << hertz;
    return stream.str();
}
} // namespace

FilterCorners displayedFilterCorners(juce::AudioProcessorValueTreeState& state)
{
    return sanitiseFilterCorners(currentParameterValue(state, parameterId::filterHp, lowestFilterFrequency),
                                 currentParameterValue(state, parameterId::filterLp, highestFilterFrequency));
}

std::optional<double> parseFilterFrequency(const std::string& text)
{
    std::string rest = asciiLowerCase(trimmed(text));
    const double multiplier = takeUnit(rest);
    const auto number = readWholeNumber(trimmed(rest));

    if (!number.has_value())
        return std::nullopt;

    const double hertz = *number * multiplier;

    if (!std::isfinite(hertz))
        return std::nullopt;

    return juce::jlimit(lowestFilterFrequency, highestFilterFrequency, hertz);
}

juce::String filterFrequencyReadout(double hertz)
{
    std::string text = twoDecimals(hertz);

    while (!text.empty() && text.back() == '0')
        text.pop_back();

    if (!text.empty() && text.back() == '.')
        text.pop_back();

    return juce::String(text) + " Hz";
}

juce::String filterFrequencyEditorText(double hertz)
{
    return juce::String(twoDecimals(hertz));
}

bool commitFilterFrequency(juce::AudioProcessorValueTreeState& state, bool low, const juce::String& text)
{
    const auto typed = parseFilterFrequency(text.toStdString());

    if (!typed.has_value())
        return false;

    auto* parameter = state.getParameter(low ? parameterId::filterHp : parameterId::filterLp);

    if (parameter == nullptr)
        return false;

    // The other corner with its own sanitising only; the crossed-pair mean plays no part here.
    const double value =
        low ? std::min(*typed,
                       sanitisedLowPass(currentParameterValue(state, parameterId::filterLp, highestFilterFrequency)))
            : std::max(*typed,
                       sanitisedHighPass(currentParameterValue(state, parameterId::filterHp, lowestFilterFrequency)));

    setPlainValueInOneGesture(*parameter, (float)value);
    return true;
}

void refreshFilterFrequencyLabels(juce::AudioProcessorValueTreeState& state, juce::Label& lowLabel,
                                  juce::Label& highLabel)
{
    const auto corners = displayedFilterCorners(state);

    if (lowLabel.getCurrentTextEditor() == nullptr)
        lowLabel.setText(filterFrequencyReadout(corners.highPass), juce::dontSendNotification);

    if (highLabel.getCurrentTextEditor() == nullptr)
        highLabel.setText(filterFrequencyReadout(corners.lowPass), juce::dontSendNotification);
}

void showFilterFrequencyForEditing(juce::AudioProcessorValueTreeState& state, juce::Label& label, bool low)
{
    auto* editor = label.getCurrentTextEditor();

    if (editor == nullptr)
        return;

    const auto corners = displayedFilterCorners(state);
    editor->setText(filterFrequencyEditorText(low ? corners.highPass : corners.lowPass), false);
    editor->selectAll();
}
} // namespace warbler
