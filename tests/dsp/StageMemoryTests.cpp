// MEMORY's ghost: what the main line held one line length (ceil(6 fs) samples) ago comes back, band-passed by a
// 2200 Hz one-pole low-pass minus its 30 Hz one-pole low-pass, at 0.62 × MEMORY² of its level.
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double shortDelay = 0.08; // short, so wow moves the read position by only a few samples

// |H| of the ghost's band-pass at f: s1 is the one-pole low-pass of the ghost, s2 that of s1, the band s1 - s2.
double bandPassMagnitude(double hz, double fs)
{
    const double low = 1.0 - std::exp(-2.0 * pi * 2200.0 / fs);
    const double high = 1.0 - std::exp(-2.0 * pi * 30.0 / fs);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / fs);
    const std::complex<double> s1 = low / (1.0 - (1.0 - low) * z1);
    const std::complex<double> s2 = high / (1.0 - (1.0 - high) * z1);
    return std::abs(s1 * (1.0 - s2));
}

warbler::TapeEcho engineWithMemory(double fs, double memory)
{
    warbler::TapeEcho engine;
    engine.delayTarget = shortDelay;
    engine.echoTarget = 0.0;
    engine.mixTarget = 1.0;
    engine.memoryTarget = memory;
    warbler::prepareTapeEcho(engine, fs);
    return engine;
}

size_t firstAbove(const std::vector<float>& x, size_t from, double threshold)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return i;
    return x.size();
}
} // namespace

// An impulse: its first repeat comes one delay after it; the ghost of that repeat's line content follows exactly one
// main-line length later, which is the only thing a MEMORY-on engine adds.
TEST(StageMemory, GhostReturnsOneSixSecondLineLengthAfterWhatWasWritten)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto lineLength = (size_t)std::ceil(6.0 * fs);
        const size_t n = lineLength + (size_t)(0.2 * fs);
        const auto input = dsptest::impulse(n, 0.5f, 100);

        auto plain = engineWithMemory(fs, 0.0);
        auto ghosted = engineWithMemory(fs, 1.0);
        const auto without = dsptest::render(plain, { input, input }, n).left;
        const auto with = dsptest::render(ghosted, { input, input }, n).left;
        std::vector<float> ghost(n);
        for (size_t i = 0; i < n; ++i)
            ghost[i] = with[i] - without[i];

        const size_t repeat = firstAbove(without, 0, 1e-6);
        const size_t returned = firstAbove(ghost, 0, 1e-6);
        ASSERT_LT(returned, n) << fs;
        // Wow moves the two reads by a few samples against each other.
        EXPECT_NEAR((double)returned - (double)repeat, (double)lineLength, 8.0) << fs << " Hz";
        EXPECT_NEAR((double)repeat, 100.0 + shortDelay * fs, 8.0) << fs << " Hz";
    }
}

// A steady tone of level a: the first repeat has the level a·|P| (P the output path: saturator at small signal, tone,
// head bump), the ghost's repeat a·|P|²·|B|·0.62·MEMORY², since the ghost goes through the output path once more.
// ghost × a / first² is therefore the ghost gain alone.
TEST(StageMemory, GhostLevelIsTheBandPassTimesPointSixTwoTimesMemorySquared)
{
    struct Case
    {
        double fs;
        double hz; // whole periods in the measured window
        double memory;
    };
    const Case cases[] = {
        { 48000.0, 1200.0, 1.0 }, // near the 2200 Hz corner
        { 48000.0, 40.0, 1.0 },   // near the 30 Hz corner
        { 48000.0, 300.0, 0.5 },  // mid-band, MEMORY squared
        { 44100.0, 2450.0, 0.8 },
    };
    constexpr float level = 0.01f; // small enough for the tanh stages to be linear to 1e-5
    for (const Case& c : cases)
    {
        const double fs = c.fs;
        const auto lineLength = (size_t)std::ceil(6.0 * fs);
        const auto toneLength = (size_t)fs;
        const size_t n = lineLength + toneLength + (size_t)(0.2 * fs);
        const auto tone = dsptest::sine(toneLength, c.hz, fs, level);
        auto engine = engineWithMemory(fs, c.memory);
        const auto out = dsptest::render(engine, { tone, tone }, n).left;

        // Half a second of steady tone, past the filters' settling, in both repeats.
        const auto from = (size_t)(0.4 * fs);
        const auto to = from + (size_t)(0.5 * fs);
        const double first = dsptest::rms(out, from, to);
        const double ghost = dsptest::rms(out, from + lineLength, to + lineLength);
        const double input = level / std::sqrt(2.0);
        const double expected = 0.62 * c.memory * c.memory * bandPassMagnitude(c.hz, fs);
        EXPECT_NEAR(ghost * input / (first * first), expected, 5e-4 * expected)
            << c.hz << " Hz at " << fs << " Hz, MEMORY " << c.memory;
    }
}

// The ghost is saturated as tanh(0.6·band)/0.6 before MEMORY scales it. Main lines filled with a loud 300 Hz tone
// (as if written six seconds ago) and with the same tone a thousand times softer, both at a MEMORY low enough for
// the output path to stay linear: the fundamental of the repeats differs by the tanh's compression of that tone.
TEST(StageMemory, LoudGhostsAreSaturatedByTheirTanhBeforeTheyAreScaled)
{
    constexpr double fs = 48000.0, hz = 300.0;
    const double band = bandPassMagnitude(hz, fs);
    auto fundamental = [&](double amplitude)
    {
        auto engine = engineWithMemory(fs, 0.1);
        for (auto& line : engine.mainLines)
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = amplitude * std::sin(2.0 * pi * hz * (double)i / fs);
        const size_t n = (size_t)(0.8 * fs);
        const auto out = dsptest::render(engine, {}, n).left;
        // Whole periods of the repeat of what the ghost wrote, past the band-pass's settling.
        std::complex<double> sum;
        const auto from = (size_t)(0.3 * fs), to = from + (size_t)(0.5 * fs);
        for (size_t i = from; i < to; ++i)
            sum += (double)out[i] * std::polar(1.0, -2.0 * pi * hz * (double)i / fs);
        return 2.0 * std::abs(sum) / (double)(to - from);
    };

    for (double amplitude : { 1.0, 2.0, 3.0 })
    {
        // The fundamental of tanh(k sin t) over one period, k the drive times the band-passed amplitude.
        const double k = 0.6 * band * amplitude;
        double coefficient = 0.0;
        constexpr int points = 4096;
        for (int i = 0; i < points; ++i)
        {
            const double t = 2.0 * pi * (i + 0.5) / points;
            coefficient += std::tanh(k * std::sin(t)) * std::sin(t);
        }
        coefficient *= 2.0 / points;
        const double expected = coefficient / k;
        const double soft = 1e-3 * amplitude;
        const double measured = (fundamental(amplitude) / amplitude) / (fundamental(soft) / soft);
        EXPECT_NEAR(measured, expected, 2e-5) << "amplitude " << amplitude;
    }
}
