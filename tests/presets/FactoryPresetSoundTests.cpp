#include "PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/PresetRecall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Every factory preset must be safe to call up on a live mix: finite output,
// sane peaks, and repeats that die away unless REPEATS is at full.
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr float peakLimit = 2.0f;                // +6 dBFS
constexpr double noiseRms = 0.12589254117941673; // -18 dBFS
constexpr double memoryLoopSeconds = 6.0;        // the longest recirculation: the MEMORY ghost
constexpr float fullRepeats = 100.0f;

// Pink noise (Paul Kellet's economy filter on seeded white noise), scaled to
// the wanted RMS over its whole length.
std::vector<float> pinkNoise(int numSamples, juce::int64 seed)
{
    juce::Random random(seed);
    std::vector<float> noise((size_t)numSamples);
    double b0 = 0, b1 = 0, b2 = 0, sumSquares = 0;
    for (auto& sample : noise)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const double pink = b0 + b1 + b2 + white * 0.1848;
        sample = static_cast<float>(pink);
        sumSquares += pink * pink;
    }
    const auto scale = static_cast<float>(noiseRms / std::sqrt(sumSquares / numSamples));
    for (auto& sample : noise)
        sample *= scale;
    return noise;
}

struct Rendering
{
    std::vector<float> left, right;
    bool finite = true;
    float peak = 0.0f;

    double energy(double fromSeconds, double toSeconds) const
    {
        const auto from = (size_t)(fromSeconds * sampleRate);
        const auto to = std::min(left.size(), (size_t)(toSeconds * sampleRate));
        double sum = 0.0;
        for (auto i = from; i < to; ++i)
            sum += (double)left[i] * left[i] + (double)right[i] * right[i];
        return sum;
    }

    double rms(double fromSeconds, double toSeconds) const
    {
        return std::sqrt(energy(fromSeconds, toSeconds) / (2.0 * (toSeconds - fromSeconds) * sampleRate));
    }
};

// Runs the preset over the given stereo input, in host-sized blocks.
Rendering render(const warbler::Preset& preset, const std::vector<float>& inLeft, const std::vector<float>& inRight)
{
    WarblerProcessor processor;
    warbler::applyPreset(processor.presetTarget(), preset);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    Rendering out;
    out.left.resize(inLeft.size());
    out.right.resize(inRight.size());
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < inLeft.size(); start += blockSize)
    {
        const auto count = (int)std::min<size_t>(blockSize, inLeft.size() - start);
        buffer.setSize(2, count, false, false, true);
        std::copy_n(inLeft.begin() + (long)start, count, buffer.getWritePointer(0));
        std::copy_n(inRight.begin() + (long)start, count, buffer.getWritePointer(1));
        processor.processBlock(buffer, midi);
        for (int i = 0; i < count; ++i)
        {
            const float l = buffer.getSample(0, i), r = buffer.getSample(1, i);
            out.finite = out.finite && std::isfinite(l) && std::isfinite(r);
            out.peak = std::max({ out.peak, std::abs(l), std::abs(r) });
            out.left[start + (size_t)i] = l;
            out.right[start + (size_t)i] = r;
        }
    }
    processor.releaseResources();
    return out;
}

// After the input stops, each MEMORY-loop length of output must hold clearly
// less energy than the one before (nothing recirculates longer than that);
// at full REPEATS the loop may sustain itself, but must stay bounded.
void expectTailMatchesRepeats(const Rendering& out, const warbler::Preset& preset, double inputEnds)
{
    const double first = out.energy(inputEnds, inputEnds + memoryLoopSeconds);
    const double second = out.energy(inputEnds + memoryLoopSeconds, inputEnds + 2 * memoryLoopSeconds);
    const auto repeats = preset.values[1];
    if (repeats < fullRepeats)
    {
        EXPECT_LE(second, 0.5 * first) << "tail does not decay, REPEATS " << repeats;
    }
    else
    {
        EXPECT_LT(out.rms(inputEnds + memoryLoopSeconds, inputEnds + 2 * memoryLoopSeconds), 1.0)
            << "self-oscillation not held";
    }
}

class FactoryPresetSound : public ::testing::TestWithParam<int>
{
protected:
    const warbler::Preset preset = warbler::makePreset(warbler::factoryPresets[(size_t)GetParam()]);
};

// Pink noise, then an impulse on top of its first repeats, then silence long
// enough for two full MEMORY loops.
TEST_P(FactoryPresetSound, NoiseAndImpulseStayFiniteBelowSixDbAndTheTailBehaves)
{
    constexpr double noiseSeconds = 2.0;
    constexpr double impulseSeconds = 2.5;
    constexpr double tailStarts = 3.0;
    const auto total = (size_t)((tailStarts + 2 * memoryLoopSeconds) * sampleRate);
    auto left = pinkNoise((int)(noiseSeconds * sampleRate), 1234);
    auto right = pinkNoise((int)(noiseSeconds * sampleRate), 5678);
    left.resize(total, 0.0f);
    right.resize(total, 0.0f);
    const auto impulseAt = (size_t)(impulseSeconds * sampleRate);
    left[impulseAt] = right[impulseAt] = 1.0f;

    const auto out = render(preset, left, right);
    EXPECT_TRUE(out.finite);
    EXPECT_LT(out.peak, peakLimit);
    expectTailMatchesRepeats(out, preset, tailStarts);
    if (std::getenv("NEWTLARK_PRESET_SOUND_REPORT") != nullptr)
        std::printf("%-28s peak %6.2f dBFS  tail ratio %.3f  late rms %6.1f dBFS\n", preset.name.toRawUTF8(),
                    20.0 * std::log10(out.peak),
                    out.energy(tailStarts + memoryLoopSeconds, tailStarts + 2 * memoryLoopSeconds) /
                        out.energy(tailStarts, tailStarts + memoryLoopSeconds),
                    20.0 * std::log10(out.rms(tailStarts + memoryLoopSeconds, tailStarts + 2 * memoryLoopSeconds)));
}

std::string presetTestName(const ::testing::TestParamInfo<int>& info)
{
    auto name = juce::String(warbler::factoryPresets[(size_t)info.param].name)
                    .retainCharacters("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllFactoryPresets, FactoryPresetSound, ::testing::Range(0, warbler::numFactoryPresets),
                         presetTestName);
} // namespace
