#pragma once

// Helpers for the tests that drive the processor, on top of the engine helpers.
#include "EngineTestHelpers.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <optional>

namespace dsptest
{
// A play head that reports a fixed tempo, or none at all.
struct TempoPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm(*bpm);
        return info;
    }
};

// Sets a parameter by its plain value through the parameter object, as the host or editor would.
inline void setPlain(WarblerProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// Every feature on: burn, SQUASH, full width, a glide, memory, ping-pong, both filters, high repeats, synced 1/8.
inline void setEveryFeatureOn(WarblerProcessor& p)
{
    setPlain(p, "burn", 100.0f);
    setPlain(p, "squish", 3.0f);
    setPlain(p, "width", 100.0f);
    setPlain(p, "glideUp3", 1.0f);
    setPlain(p, "memory", 100.0f);
    setPlain(p, "pingPong", 1.0f);
    setPlain(p, "filterHp", 300.0f);
    setPlain(p, "filterLp", 5000.0f);
    setPlain(p, "echo", 90.0f);
    setPlain(p, "sync", 3.0f);
}

// Runs the processor block by block over a stereo signal, in place.
inline void processInBlocks(WarblerProcessor& p, StereoBuffer& signal, int blockSize)
{
    juce::MidiBuffer midi;
    const int total = (int)signal.left.size();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        float* channels[] = { signal.left.data() + start, signal.right.data() + start };
        juce::AudioBuffer<float> block(channels, 2, n);
        p.processBlock(block, midi);
    }
}
} // namespace dsptest
