#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace newtlark::host
{
// "VST3" or "LV2": the formats this test loads the built bundles in.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& formatName, double sampleRate,
                                                      int maximumBlockSize, juce::String& error);

// Drops the format objects (and the LV2 world) before JUCE shuts down.
void releaseFormats();

// The plug-in's own parameters as the host lists them, without the bypass
// parameter the format wrappers add.
std::vector<juce::AudioProcessorParameter*> pluginParameters(juce::AudioPluginInstance& instance);

// Looks a parameter up by its display name; nullptr when there is none.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a parameter the way a host's automation does (normalised, notifying
// the plug-in). Returns false when the parameter does not exist.
bool setNormalised(juce::AudioPluginInstance& instance, const juce::String& name, float normalised);

// Normalised value of a plain value on a linear range.
inline float linearNormalised(float plain, float start, float end)
{
    return (plain - start) / (end - start);
}

// Gives the size of the next block; called once per block.
using BlockSizeSource = std::function<int()>;

// Runs `audio` (stereo) through the plug-in in place, in blocks whose sizes
// come from `nextBlockSize`; `beforeBlock` (if set) runs before each block,
// e.g. to automate parameters.
void processInBlocks(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio,
                     const BlockSizeSource& nextBlockSize, const std::function<void()>& beforeBlock = {});

inline BlockSizeSource fixedBlocks(int size)
{
    return [size] { return size; };
}
} // namespace newtlark::host
