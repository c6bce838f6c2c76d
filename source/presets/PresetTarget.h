#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace warbler
{
// What the preset code touches of a plug-in instance, and nothing more: the parameter
// tree it writes and reads, the remembered sync division (1..8) and the stored preset name.
// The instance outlives the target; the name functions run on the message thread.
struct PresetTarget
{
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<std::int32_t>& lastSyncDivision;
    std::function<void(const juce::String&)> setPresetName; // an empty name removes it
    std::function<juce::String()> presetName;               // empty when none is stored
};
} // namespace warbler
