// Every smoothed control jumped mid-stream through the processor, as host automation would
// jump it between two blocks: the output must keep changing from sample to sample no faster
// than a smoothed move allows, so no jump is ever heard as a click.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// 61.5 periods in the 300 ms delay: the first repeat is in opposite phase to the dry tone,
// so a mix or width jump has a large difference to step across.
constexpr double toneHz = 205.0;
constexpr double toneLevel = 0.25;
constexpr double pi = 3.14159265358979323846;

// Each jump gets a segment: the jump at its start, then the transition (long enough for the
// jumped repeats to come back through a 360 ms delay), then a steady stretch of at least one
// delay period (so one whole glide curve is in it) that measures the new setting's own motion.
constexpr double warmUpSeconds = 0.6;
constexpr double transitionSeconds = 0.8;
constexpr double steadySeconds = 0.4;

// The fastest smoothing any control has: the 20 ms linear OUTPUT ramp (the filters, the
// squish crossfade and the glide depth take 25 ms, width 30 ms, the rest 40 ms).
constexpr double fastestSmoothingSeconds = 0.02;

struct Jump
{
    const char* id;
    float to;
};

void setPlain(WarblerProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

double largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        largest = std::max(largest, (double)std::abs(x[i] - x[i - 1]));
    return largest;
}

double peak(const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from; i < to; ++i)
        largest = std::max(largest, (double)std::abs(x[i]));
    return largest;
}

TEST(SmoothingSweep, JumpingAnySmoothedControlMidStreamNeverSteps)
{
    // In a steady state the output moves by at most S per sample (S: the largest step measured
    // in the steady stretches before and after the jump). While a control glides from the old
    // setting to the new, the output passes through intermediate settings whose own motion
    // lies between the two (the 1.5 margin covers wow and the glide's ±10% read speed; the
    // TIME jump stays below twice its 40 ms smoothing time, so the tape never plays faster
    // than normal speed), plus the glide itself: a control moves at most 1/(tau·fs) of its
    // jump per sample, and a whole jump changes the output by at most twice its peak P.
    // A jump applied unsmoothed steps the output by a good part of P at once instead.
    const Jump
        jumps[] {
            { "mix", 80.0f },       { "echo", 80.0f },       { "time", 360.0f }, { "burn", 100.0f },
            { "width", 100.0f },    { "pingPong", 1.0f },    { "squish", 3.0f }, { "jumpVol", 0.0f },
            { "memory", 100.0f }, // by now the 6 s ghost holds the tone
            { "filterHp", 400.0f }, { "filterLp", 2000.0f }, { "output", 6.0f },
        };

    // Free time 300 ms, some repeats, part dry, one glide on so jumpVol has something to scale.
    WarblerProcessor processor;
    setPlain(processor, "time", 300.0f);
    setPlain(processor, "echo", 40.0f);
    setPlain(processor, "mix", 50.0f);
    setPlain(processor, "glideDown", 1.0f);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    const auto samplesOf = [](double seconds) { return (size_t)(seconds * sampleRate) / blockSize * blockSize; };
    const size_t warmUp = samplesOf(warmUpSeconds);
    const size_t transition = samplesOf(transitionSeconds);
    const size_t steady = samplesOf(steadySeconds);
    const size_t segment = transition + steady;
    const size_t total = warmUp + std::size(jumps) * segment;

    // The tone fades in over 20 ms, so neither its start nor its repeats step.
    std::vector<float> left(total), right(total);
    for (size_t i = 0; i < total; ++i)
    {
        const double phase = 2.0 * pi * toneHz * (double)i / sampleRate;
        const double fadeIn = 0.5 - 0.5 * std::cos(pi * std::min(1.0, (double)i / (0.02 * sampleRate)));
        left[i] = (float)(toneLevel * fadeIn * std::sin(phase));
        right[i] = (float)(toneLevel * fadeIn * std::cos(phase)); // a stereo image for width and ping-pong
    }

    juce::MidiBuffer midi;
    for (size_t start = 0; start < total; start += blockSize)
    {
        if (start >= warmUp && (start - warmUp) % segment == 0)
        {
            const auto& jump = jumps[(start - warmUp) / segment];
            setPlain(processor, jump.id, jump.to);
        }
        float* channels[] { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> block(channels, 2, blockSize);
        processor.processBlock(block, midi);
    }

    for (size_t k = 0; k < std::size(jumps); ++k)
    {
        const size_t at = warmUp + k * segment;
        for (const auto* channel : { &left, &right })
        {
            const auto& out = *channel;
            const double steadyBefore = largestStep(out, at - steady, at);
            const double steadyAfter = largestStep(out, at + transition, at + segment);
            const double level = peak(out, at - steady, at + segment);
            const double bound =
                1.5 * std::max(steadyBefore, steadyAfter) + 2.0 * level / (fastestSmoothingSeconds * sampleRate);
            EXPECT_LE(largestStep(out, at, at + transition), bound)
                << jumps[k].id << " to " << jumps[k].to << (channel == &left ? ", left" : ", right")
                << " (steady steps " << steadyBefore << " before, " << steadyAfter << " after, peak " << level << ")";
        }
    }
}
} // namespace
