#pragma once

#include "presets/Preset.h"
#include "presets/PresetTarget.h"

#include <functional>

namespace warbler
{
// Points where the editor refreshes the controls that have no attachment.
// Both are optional; the command-line tool and tests pass none.
struct PresetRecallHooks
{
    std::function<void()> squishApplied; // right after squish is set: the squish mode buttons
    std::function<void()> timingApplied; // after lastSyncDivision, before the name: the TIME control
};

// Writes a preset to the target, on the message thread: the 14 main
// parameters without change gestures (time .. output), then squish, width,
// jumpVol, filterHp and filterLp each inside its own gesture, then
// lastSyncDivision (clamped to 1..8), then the current preset name.
// Values outside a parameter's range are clamped into it.
void applyPreset(const PresetTarget& target, const Preset& preset, const PresetRecallHooks& hooks = {});

// The current settings as a user preset called `name` (may be empty: saving
// then picks a fresh "USER n"): the raw values of the 14 main parameters,
// squish rounded, width, jumpVol and the two corners, and the current sync
// division (`rememberedSyncDivision` while sync is "FREE").
Preset captureCurrentPreset(const juce::AudioProcessorValueTreeState& parameters, int rememberedSyncDivision,
                            const juce::String& name = {});
} // namespace warbler
