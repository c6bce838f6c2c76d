#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class WarblerProcessor;

namespace newtlark
{
// Exit codes of the command-line tool.
constexpr int exitOk = 0;
constexpr int exitFailure = 1; // unreadable input, unwritable output, ...
constexpr int exitUsage = 2;   // bad arguments: unknown parameter, not a number, ...

// A whole-string decimal number, or nothing ("12abc", "", "nan" give nothing).
std::optional<double> parseNumber(const juce::String& text);

// Applies "ID=VALUE" (a plain value as the saved state holds it) to the
// processor's parameter. On failure returns the message to print.
std::optional<juce::String> applyParameterSetting(WarblerProcessor& processor, const juce::String& assignment);

// Applies a factory or user preset by name (ignoring case) exactly as the
// editor's preset bar recalls it. On failure returns the message to print.
std::optional<juce::String> applyNamedPreset(WarblerProcessor& processor, const juce::String& name);

void printError(const juce::String& message);
} // namespace newtlark
