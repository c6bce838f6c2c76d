#pragma once

// Helpers for the tests that drive the processor, on top of the engine helpers.
#include "dsp/EngineTestHelpers.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "support/PlainValues.h"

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

// Every feature on: burn, SQUASH, full width, a glide, memory, ping-pong, both filters, high repeats, synced 1/8.
inline void setEveryFeatureOn(WarblerProcessor& p)
{
    setPlainValue(p.parameters, warbler::parameterId::burn, 100.0f);
    setPlainValue(p.parameters, warbler::parameterId::squish, 3.0f);
    setPlainValue(p.parameters, warbler::parameterId::width, 100.0f);
    setPlainValue(p.parameters, warbler::parameterId::glideUp3, 1.0f);
    setPlainValue(p.parameters, warbler::parameterId::memory, 100.0f);
    setPlainValue(p.parameters, warbler::parameterId::pingPong, 1.0f);
    setPlainValue(p.parameters, warbler::parameterId::filterHp, 300.0f);
    setPlainValue(p.parameters, warbler::parameterId::filterLp, 5000.0f);
    setPlainValue(p.parameters, warbler::parameterId::echo, 90.0f);
    setPlainValue(p.parameters, warbler::parameterId::sync, 3.0f);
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
