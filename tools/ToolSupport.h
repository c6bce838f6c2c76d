#pragma once

#include "presets/PresetList.h"

#include <juce_core/juce_core.h>

#include <optional>

class WarblerProcessor;

namespace newtlark
{
// Exit codes of the command-line tool.
constexpr int exitOk = 0;
constexpr int exitFailure = 1;       // a file could not be read or written
constexpr int exitUsage = 2;         // a bad command line: unknown option, value out of range, ...
constexpr int exitInterrupted = 130; // stopped by Ctrl-C (128 + SIGINT)

// A failed step and the exit code it calls for.
struct Failure
{
    int exitCode = exitFailure;
    juce::String message;
};

// Factory presets, then the user's own from the plug-in's user preset file.
warbler::PresetList loadPresetList();

// The preset `name` means (see findPresetByAnyName), or the message to print.
std::optional<warbler::Preset> findNamedPreset(const juce::String& name, juce::String& error);

// Recalls a preset exactly as the plug-in window's preset bar does.
void applyPresetToProcessor(WarblerProcessor& processor, const warbler::Preset& preset);

// "newtlark: <message>" on stderr.
void printError(const juce::String& message);
} // namespace newtlark
