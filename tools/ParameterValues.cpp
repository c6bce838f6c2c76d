/*
 * Turns command-line text into checked plain parameter values, sets them on the processor, and
 * formats them back into text for error messages and a parameter table. An assignment is split at
 * its first "=", the left side is looked up as an ID, and the right side is read by the rules of
 * the parameter found. Switches and choices are handled as lists of names whose position is the
 * plain value; everything else is a number within a range. Failures travel as an empty result plus
 * an error text that outer functions extend. The parameter pointers handed around belong to the
 * processor, so results must not outlive it.
 */
#include "ParameterValues.h"

#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace newtlark
{
namespace
{
// The unit the plug-in's window shows next to a continuous control.
juce::String unitOf(const juce::RangedAudioParameter& parameter)
{
    for (const auto& entry : warbler::parameterTable)
        if (parameter.getParameterID() == entry.id)
            return warbler::unitText(entry.unit);
    // A parameter absent from the table gets an empty unit, which withUnit prints as the bare
    // number without a trailing space.
    return {};
}

// Decides by parameter class, so anything but a bool or choice parameter, an integer one included,
// is read and printed as a continuous number.
bool isDiscrete(const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr;
}

// Names of a switch's or a choice's states, in index order ("off", "on" for
// switches, the choice texts for choices).
juce::StringArray choiceNames(const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return { "off", "on" };
    return parameter.getAllValueStrings();
}

// Lower case without spaces, so "1/8 D", "1/8d" and "1/8 d" are one name.
juce::String choiceKey(const juce::String& text)
{
    return text.removeCharacters(" \t").toLowerCase();
}

juce::String withUnit(double value, const juce::String& unit)
{
    return unit.isEmpty() ? formatNumber(value) : formatNumber(value) + " " + unit;
}

// Detects a skewed range by its midpoint: an even range has position 0.5 halfway between its ends.
// For 0 .. 100 that is 50, and a deviation above 0.1, a thousandth of the span, counts as
// logarithmic.
bool isLogarithmic(const juce::NormalisableRange<float>& range)
{
    const double middle = range.convertFrom0to1(0.5f);
    return std::abs(middle - 0.5 * (range.start + range.end)) > 1.0e-3 * (range.end - range.start);
}

juce::String acceptedValues(const juce::RangedAudioParameter& parameter)
{
    if (isDiscrete(parameter))
    {
        const auto names = choiceNames(parameter);
        return "one of " + names.joinIntoString(", ") + " (or its index 0 .. " + juce::String(names.size() - 1) + ")";
    }
    const auto& range = parameter.getNormalisableRange();
    return formatNumber(range.start) + " .. " + withUnit(range.end, unitOf(parameter));
}

juce::String plainText(const juce::RangedAudioParameter& parameter, float plain)
{
    // The plain value of a discrete parameter is a float, so it is rounded to the nearest index
    // rather than truncated.
    if (isDiscrete(parameter))
        return choiceNames(parameter)[(int)std::lround(plain)];
    return withUnit(plain, unitOf(parameter));
}

// Levenshtein distance: the fewest single-character insertions, deletions and replacements that
// turn one text into the other. Two swapped letters cost 2, as in "tiem" and "time".
int editDistance(const juce::String& a, const juce::String& b)
{
    const int n = a.length();
    const int m = b.length();
    // Two rows replace the full table, since each cell needs just its left, upper and upper-left
    // neighbours. Row 0 holds the cost of building the first j characters of b from nothing.
    std::vector<int> previous((size_t)m + 1), current((size_t)m + 1);
    for (int j = 0; j <= m; ++j)
        previous[(size_t)j] = j;
    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int substitution = previous[(size_t)j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[(size_t)j] = std::min({ previous[(size_t)j] + 1, current[(size_t)j - 1] + 1, substitution });
        }
        std::swap(previous, current);
    }
    // The swap leaves the last finished row in previous; when a is empty this is still row 0,
    // giving the length of b.
    return previous[(size_t)m];
}

std::vector<juce::RangedAudioParameter*> rangedParameters(WarblerProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            result.push_back(ranged);
    return result;
}
} // namespace

std::optional<double> parseNumber(const juce::String& text)
{
    // The character filter comes first because strtod itself would accept "nan", "inf" and
    // hexadecimal numbers.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789+-.eE"))
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    // Text such as "1e" or "1-2" passes the filter but stops strtod before the end, and "1e999"
    // overflows to infinity; both are refused.
    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

juce::String formatNumber(double value)
{
    // Whole numbers leave here without a decimal point; the path below would turn 300 into
    // "300.000" and strip it to "300.".
    if (std::abs(value - std::round(value)) < 1.0e-9)
        return juce::String((juce::int64)std::llround(value));
    auto text = juce::String(value, 3);
    while (text.endsWithChar('0'))
        text = text.dropLastCharacters(1);
    return text;
}

juce::RangedAudioParameter* findParameter(WarblerProcessor& processor, const juce::String& id, juce::String& error)
{
    if (auto* parameter = processor.parameters.getParameter(id))
        return parameter;

    // Nearest IDs first: a different letter case, the display name, then
    // small typing slips.
    std::vector<std::pair<int, juce::String>> candidates;
    for (auto* parameter : rangedParameters(processor))
    {
        const auto candidate = parameter->getParameterID();
        const auto typed = id.toLowerCase();
        int distance = editDistance(typed, candidate.toLowerCase());
        // Only the display name loses its spaces, so "lowcut" would match a parameter shown as
        // "Low Cut" and rank first with distance 0.
        if (typed == parameter->getName(64).toLowerCase().removeCharacters(" "))
            distance = 0;
        // Up to 8 typed characters allow 2 edits, enough for one swapped pair; 9 characters allow
        // 3, 12 allow 4.
        if (distance <= std::max(2, id.length() / 3))
            candidates.emplace_back(distance, candidate);
    }
    // A stable sort keeps equally near IDs in the processor's parameter order, so the three
    // suggestions do not vary between runs.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    error = "unknown parameter \"" + id + "\"";
    if (!candidates.empty())
    {
        juce::StringArray nearest;
        for (size_t i = 0; i < candidates.size() && i < 3; ++i)
            nearest.add(candidates[i].second);
        error << " (did you mean " << nearest.joinIntoString(", ") << "?)";
    }
    else
    {
        error << " (`newtlark params` lists them)";
    }
    return nullptr;
}

std::optional<float> parsePlainValue(const juce::RangedAudioParameter& parameter, const juce::String& text,
                                     juce::String& error)
{
    const auto fail = [&]() -> std::optional<float>
    {
        error = parameter.getParameterID() + " takes " + acceptedValues(parameter) + ", got \"" + text + "\"";
        return std::nullopt;
    };

    const auto number = parseNumber(text);
    if (isDiscrete(parameter))
    {
        // Names are tried before indices, so a choice whose name is itself a number wins over the
        // index of the same value.
        const auto names = choiceNames(parameter);
        for (int index = 0; index < names.size(); ++index)
            if (choiceKey(names[index]) == choiceKey(text))
                return (float)index;
        // The index must be whole and in range: with three choices 0, 1 and 2 pass, while 1.5 and
        // 3 fail.
        if (number && *number >= 0.0 && *number <= (double)(names.size() - 1) &&
            juce::exactlyEqual(std::floor(*number), *number))
            return (float)*number;
        return fail();
    }

    const auto& range = parameter.getNormalisableRange();
    // Both ends of the range are accepted, and a value outside is refused rather than clamped. The
    // parameter's step size is not checked here.
    if (!number || *number < range.start || *number > range.end)
        return fail();
    return (float)*number;
}

juce::RangedAudioParameter* findAssignedParameter(WarblerProcessor& processor, const juce::String& text,
                                                  const juce::String& form, juce::String& error)
{
    if (!text.containsChar('='))
    {
        error = "expected " + form;
        return nullptr;
    }
    // Only the first "=" splits, so "a=b=c" looks up "a" and leaves "b=c" to be rejected or
    // accepted as the value.
    return findParameter(processor, text.upToFirstOccurrenceOf("=", false, false).trim(), error);
}

std::optional<ParameterValue> parseAssignment(WarblerProcessor& processor, const juce::String& option,
                                              const juce::String& assignment, juce::String& error)
{
    // The prefix shows which argument failed: "--set" with "mix" gives "--set mix: expected
    // ID=VALUE".
    const auto context = option + " " + assignment + ": ";
    auto* parameter = findAssignedParameter(processor, assignment, "ID=VALUE", error);
    if (parameter == nullptr)
    {
        error = context + error;
        return std::nullopt;
    }
    const auto plain = parsePlainValue(*parameter, assignment.fromFirstOccurrenceOf("=", false, false), error);
    if (!plain)
    {
        error = context + error;
        return std::nullopt;
    }
    return ParameterValue { parameter, *plain };
}

void applyParameterValue(const ParameterValue& value)
{
    value.parameter->beginChangeGesture();
    // The host interface takes 0 to 1, so the plain value is converted first. The pointer is used
    // unchecked and must not be null.
    value.parameter->setValueNotifyingHost(value.parameter->convertTo0to1(value.plain));
    value.parameter->endChangeGesture();
}

void printParameterTable(WarblerProcessor& processor, std::ostream& out)
{
    constexpr int idWidth = 12;
    constexpr int nameWidth = 18;
    constexpr int valuesWidth = 30;
    const auto row =
        [&](const juce::String& id, const juce::String& name, const juce::String& values, const juce::String& fallback)
    {
        // Padding never shortens a text, so an overlong cell pushes the later columns right.
        // Trimming the joined row drops the padding left behind by an empty last cell.
        out << (id.paddedRight(' ', idWidth) + name.paddedRight(' ', nameWidth) + values.paddedRight(' ', valuesWidth) +
                fallback)
                   .trimEnd()
            << "\n";
    };

    row("ID", "NAME", "VALUES", "DEFAULT");
    for (auto* parameter : rangedParameters(processor))
    {
        const auto& range = parameter->getNormalisableRange();
        // getDefaultValue is normalised, so it is converted back to plain units before printing.
        const float defaultValue = parameter->convertFrom0to1(parameter->getDefaultValue());
        juce::String values;
        if (dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr)
            values = "switch: " + choiceNames(*parameter).joinIntoString(", ");
        else if (dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr)
            values = "choice 0 .. " + formatNumber(range.end);
        else
            values = acceptedValues(*parameter) + (isLogarithmic(range)    ? ", log"
                                                   : range.interval > 0.0f ? ", step " + formatNumber(range.interval)
                                                                           : juce::String());
        row(parameter->getParameterID(), parameter->getName(64), values, plainText(*parameter, defaultValue));
        if (dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr)
            out << std::string((size_t)idWidth, ' ') << "choices: " << choiceNames(*parameter).joinIntoString(", ")
                << "\n";
    }
}
} // namespace newtlark
