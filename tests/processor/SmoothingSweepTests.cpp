// Every smoothed control jumped mid-stream through the processor, as host automation would
// jump it: the output must keep changing from sample to sample no faster than a smoothed move
// allows, so no jump is ever heard as a click.
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace parameterId = warbler::parameterId;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double pi = 3.14159265358979323846;

// 61.5 periods in the 300 ms delay: the first repeat is in opposite phase to the dry tone,
// so a mix or width jump has a large difference to step across.
constexpr double toneHz = 205.0;
constexpr double toneLevel = 0.25;
const size_t tonePeriod = (size_t)std::ceil(sampleRate / toneHz);

// Each jump gets a segment: the jump, then the transition (long enough for what the jump
// changed on the tape to come back through the delay), then a steady stretch of at least one delay period
// (so one whole glide curve is in it) that measures the new setting's own motion.
constexpr double warmUpSeconds = 0.6;
constexpr double transitionSeconds = 0.5;
constexpr double steadySeconds = 0.4;

// The fastest smoothing any control has: the 20 ms linear OUTPUT ramp (the filters, the
// squish crossfade and the glide depth take 25 ms, width 30 ms, the rest 40 ms).
constexpr double fastestSmoothingSeconds = 0.02;

struct Jump
{
    const char* id;
    float to;
};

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

// The first sample at or after `from` where the dry tone (a sine on the left) is at `phase`
// (in periods: 0 rising through zero, 0.25 its peak).
size_t nextToneSample(size_t from, double phase)
{
    const double periods = std::ceil((double)from * toneHz / sampleRate - phase) + phase;
    return (size_t)std::lround(periods * sampleRate / toneHz);
}

TEST(SmoothingSweep, JumpingAnySmoothedControlMidStreamNeverSteps)
{
    // In a steady state the output moves by at most S per sample (S: the largest step measured
    // in the steady stretches before and after the jump). While a control glides from the old
    // setting to the new, the output passes through intermediate settings whose own motion
    // lies between the two (the 1.5 margin covers the read speed of a TIME glide: a 12 ms jump
    // smoothed over 40 ms moves the read point by at most 0.3 samples per sample, so the tape
    // plays at 0.7 to 1.3 times its speed, plus up to 0.1 from a pitch glide), plus the glide
    // itself: a control moves at most 1/(tau·fs) of its jump per sample, and a whole jump
    // changes the output by at most twice its peak P.
    //
    // A jump applied unsmoothed steps the output at once by what the two settings' outputs
    // differ at that instant, a good part of P unless the difference happens to cross zero
    // there. So the whole sequence runs twice, its jumps first at peaks of the dry tone, then
    // at its zero crossings, a quarter period apart: a tone cannot be near zero at both.
    //
    // Each control jumps away from the base settings and back, so every jump sees the others
    // at rest; the filters also glide a corner while on and fade out at their end stops.
    const Jump sequence[] {
        { parameterId::mix, 80.0f },         { parameterId::mix, 50.0f },
        { parameterId::echo, 80.0f },        { parameterId::echo, 40.0f },
        { parameterId::time, 312.0f },       { parameterId::time, 300.0f },
        { parameterId::width, 0.0f },        { parameterId::width, 50.0f },
        { parameterId::pingPong, 1.0f },     { parameterId::pingPong, 0.0f },
        { parameterId::jumpVol, 0.0f },      { parameterId::jumpVol, 100.0f },
        { parameterId::squish, 3.0f },       { parameterId::squish, 0.0f },
        { parameterId::burn, 100.0f },       { parameterId::burn, 0.0f },
        { parameterId::memory, 100.0f },     { parameterId::memory, 0.0f }, // by now the 6 s ghost holds the tone
        { parameterId::filterLp, 400.0f },   { parameterId::filterLp, 1500.0f },
        { parameterId::filterLp, 20000.0f }, { parameterId::filterHp, 150.0f },
        { parameterId::filterHp, 20.0f },    { parameterId::output, 6.0f },
        { parameterId::output, 0.0f },
    };
    std::vector<Jump> jumps;
    std::vector<double> phases;
    for (const double phase : { 0.25, 0.0 })
        for (const auto& jump : sequence)
        {
            jumps.push_back(jump);
            phases.push_back(phase);
        }

    // Free time 300 ms, some repeats, part dry, one glide on so jumpVol has something to scale.
    WarblerProcessor processor;
    setPlainValue(processor.parameters, parameterId::time, 300.0f);
    setPlainValue(processor.parameters, parameterId::echo, 40.0f);
    setPlainValue(processor.parameters, parameterId::mix, 50.0f);
    setPlainValue(processor.parameters, parameterId::glideDown, 1.0f);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    const size_t numJumps = jumps.size();

    const auto samplesOf = [](double seconds) { return (size_t)(seconds * sampleRate); };
    const size_t transition = samplesOf(transitionSeconds);
    const size_t segment = transition + samplesOf(steadySeconds);
    // A jump waits up to one tone period for its phase, so the steady stretches give that up.
    const size_t steady = samplesOf(steadySeconds) - tonePeriod;
    std::vector<size_t> jumpAt;
    for (size_t k = 0; k < numJumps; ++k)
        jumpAt.push_back(nextToneSample(samplesOf(warmUpSeconds) + k * segment, phases[k]));
    const size_t total = jumpAt.back() + segment;

    // The tone fades in over 20 ms, so neither its start nor its repeats step.
    std::vector<float> left(total), right(total);
    for (size_t i = 0; i < total; ++i)
    {
        const double phase = 2.0 * pi * toneHz * (double)i / sampleRate;
        const double fadeIn = 0.5 - 0.5 * std::cos(pi * std::min(1.0, (double)i / (0.02 * sampleRate)));
        left[i] = (float)(toneLevel * fadeIn * std::sin(phase));
        right[i] = (float)(toneLevel * fadeIn * std::cos(phase)); // a stereo image for width and ping-pong
    }

    // The host's blocks, cut short where a jump lands (hosts split blocks at automation points).
    juce::MidiBuffer midi;
    size_t nextJump = 0;
    for (size_t start = 0; start < total;)
    {
        if (nextJump < numJumps && start == jumpAt[nextJump])
        {
            setPlainValue(processor.parameters, jumps[nextJump].id, jumps[nextJump].to);
            ++nextJump;
        }
        auto end = std::min(start + blockSize, total);
        if (nextJump < numJumps)
            end = std::min(end, jumpAt[nextJump]);

        float* channels[] { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> block(channels, 2, (int)(end - start));
        processor.processBlock(block, midi);
        start = end;
    }

    for (size_t k = 0; k < numJumps; ++k)
    {
        const size_t at = jumpAt[k];
        for (const auto* channel : { &left, &right })
        {
            const auto& y = *channel;
            const double steadyBefore = largestStep(y, at - steady, at);
            const double steadyAfter = largestStep(y, at + transition, at + transition + steady);
            const double level = peak(y, at - steady, at + transition + steady);
            const double bound =
                1.5 * std::max(steadyBefore, steadyAfter) + 2.0 * level / (fastestSmoothingSeconds * sampleRate);
            EXPECT_LE(largestStep(y, at, at + transition), bound)
                << jumps[k].id << " to " << jumps[k].to << (phases[k] > 0.0 ? " at a peak" : " at a zero crossing")
                << (channel == &left ? ", left" : ", right") << " (steady steps " << steadyBefore << " before, "
                << steadyAfter << " after, peak " << level << ")";
        }
    }
}
} // namespace
