#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class WarblerProcessor;

namespace newtlark
{
// A parameter value by ID, as the command line gave it (plain value).
struct Setting
{
    juce::String id;
    float plain = 0.0f;
};

// One point of --automate: at `seconds` into the render, `setting` takes effect.
struct AutomationPoint
{
    double seconds = 0.0;
    Setting setting;
};

// "ID=VALUE" for --set, checked against the processor's parameters.
std::optional<Setting> parseSetting(WarblerProcessor& processor, const juce::String& assignment, juce::String& error);

// "ID=T:V[,T:V...]" for --automate: seconds (0 or more) and plain values with
// the rules of --set.
std::optional<std::vector<AutomationPoint>> parseAutomation(WarblerProcessor& processor, const juce::String& text,
                                                            juce::String& error);

// Sets the parameter as a host does: a change gesture around a normalised value.
void applySetting(WarblerProcessor& processor, const Setting& setting);

// The render's parameter changes in sample time: each point's sample is its
// time rounded to the nearest sample; points keep their command-line order
// where they meet.
struct ScheduledChange
{
    juce::int64 sample = 0;
    Setting setting;
};
std::vector<ScheduledChange> scheduleAutomation(const std::vector<AutomationPoint>& points, double sampleRate);
} // namespace newtlark
