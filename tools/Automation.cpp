/*
 * Turns the setting and automation texts of a command line into parameter IDs with plain values,
 * puts automation points into sample order, and applies single settings to a processor. Both
 * parsers check against the processor they are given but keep the ID, not the parameter pointer,
 * so a result can be applied to a different processor later. Parsing comes first, then
 * scheduleAutomation once the sample rate is known, then applySetting for a change that falls due.
 */
#include "Automation.h"

#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace newtlark
{
namespace
{
// Far beyond any render, and small enough to count in samples.
constexpr double latestAutomationSeconds = 1.0e6;
} // namespace

std::optional<Setting> parseSetting(WarblerProcessor& processor, const juce::String& assignment, juce::String& error)
{
    const auto value = parseAssignment(processor, "--set", assignment, error);
    if (!value)
        return std::nullopt;
    return Setting { value->parameter->getParameterID(), value->plain };
}

std::optional<std::vector<AutomationPoint>> parseAutomation(WarblerProcessor& processor, const juce::String& text,
                                                            juce::String& error)
{
    const auto context = "--automate " + text + ": ";
    auto* parameter = findAssignedParameter(processor, text, "ID=SECONDS:VALUE[,SECONDS:VALUE...]", error);
    if (parameter == nullptr)
    {
        error = context + error;
        return std::nullopt;
    }

    std::vector<AutomationPoint> points;
    // An empty text after the "=" gives no tokens and ends at the "no points given" error below,
    // while a trailing comma gives an empty token, which fails the colon check.
    for (const auto& point : juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("=", false, false), ",", ""))
    {
        if (!point.containsChar(':'))
        {
            error = context + "each point is SECONDS:VALUE, got \"" + point + "\"";
            return std::nullopt;
        }
        const auto timeText = point.upToFirstOccurrenceOf(":", false, false);
        const auto seconds = parseNumber(timeText);
        if (!seconds || *seconds < 0.0 || *seconds > latestAutomationSeconds)
        {
            error = context + "a point's time is seconds from 0 to " + formatNumber(latestAutomationSeconds) +
                    ", got \"" + timeText + "\"";
            return std::nullopt;
        }
        const auto plain = parsePlainValue(*parameter, point.fromFirstOccurrenceOf(":", false, false), error);
        if (!plain)
        {
            error = context + error;
            return std::nullopt;
        }
        points.push_back({ *seconds, { parameter->getParameterID(), *plain } });
    }
    if (points.empty())
    {
        error = context + "no points given";
        return std::nullopt;
    }
    return points;
}

void applySetting(WarblerProcessor& processor, const Setting& setting)
{
    // getParameter gives null for an unknown ID and the callee dereferences it, so the ID must
    // come from a successful parse.
    applyParameterValue({ processor.parameters.getParameter(setting.id), setting.plain });
}

std::vector<ScheduledChange> scheduleAutomation(const std::vector<AutomationPoint>& points, double sampleRate)
{
    std::vector<ScheduledChange> changes;
    // At 44100 Hz a point at 0.5 s lands on sample 22050.
    for (const auto& point : points)
        changes.push_back({ (juce::int64)std::llround(point.seconds * sampleRate), point.setting });
    // Stability matters: of two points on one sample, the one given later is applied last and
    // wins.
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.sample < b.sample; });
    return changes;
}
} // namespace newtlark
