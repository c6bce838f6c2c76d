#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <ostream>

class WarblerProcessor;

namespace newtlark
{
// A parameter with the plain value (ms, %, dB, Hz, 0/1, choice index) a
// command line asked for.
struct ParameterValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    float plain = 0.0f;
};

// The parameter called `id` (case-sensitive, as the saved state spells it).
// When there is none, `error` names the nearest IDs.
juce::RangedAudioParameter* findParameter(WarblerProcessor& processor, const juce::String& id, juce::String& error);

// Reads `text` as a plain value of `parameter`: a number inside the range for
// a continuous parameter; for a switch or a choice one of its names (any
// letter case, spaces optional) or its whole-number index. On failure returns
// nothing and sets `error` to "<id> takes <what it accepts>, got <text>".
std::optional<float> parsePlainValue(const juce::RangedAudioParameter& parameter, const juce::String& text,
                                     juce::String& error);

// The parameter named before the "=" of `text`; `error` says what is wrong
// when there is no "=" (`form` is what was expected) or no such parameter.
juce::RangedAudioParameter* findAssignedParameter(WarblerProcessor& processor, const juce::String& text,
                                                  const juce::String& form, juce::String& error);

// "ID=VALUE" as --set gives it; `error` starts with the option and the text.
std::optional<ParameterValue> parseAssignment(WarblerProcessor& processor, const juce::String& option,
                                              const juce::String& assignment, juce::String& error);

// Sets the parameter the way a host does: a change gesture around a
// normalised value.
void applyParameterValue(const ParameterValue& value);

// A whole-string decimal number ("12abc", "", "nan", "0x10" give nothing).
std::optional<double> parseNumber(const juce::String& text);

// Numbers as a person writes them: "300", "0.5", "-24".
juce::String formatNumber(double value);

// The table `newtlark params` prints: ID, name, accepted values with unit
// and default, then for switches and choices every choice's name.
void printParameterTable(WarblerProcessor& processor, std::ostream& out);
} // namespace newtlark
