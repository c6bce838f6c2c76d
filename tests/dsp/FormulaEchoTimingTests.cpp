// Where the echoes land: the lines are read (1 + m) fs d samples back, d the delay time and m the tape's wow,
// flutter and drift. The tests work m out sample by sample from its formula (FormulaReference.h) and hold the
// engine's repeats and its read position to it.
#include "EngineTestHelpers.h"
#include "FormulaReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Where the read position n - (1 + m[n]) fs d passes `written`, in samples (between two samples where it falls
// between them): when what was written at `written` is read back.
double arrival(const std::vector<double>& m, double fs, double d, double written)
{
    for (size_t n = 1; n < m.size(); ++n)
    {
        const double position = (double)n - (1.0 + m[n]) * fs * d;
        if (position >= written)
        {
            // Between n - 1 and n: where the read position passes `written` exactly.
            const double before = (double)(n - 1) - (1.0 + m[n - 1]) * fs * d;
            return (double)(n - 1) + (written - before) / (position - before);
        }
    }
    return -1.0;
}

struct Timing
{
    double fs;
    double delay;
    bool synced;
};

std::string describe(const Timing& t)
{
    std::ostringstream text;
    text << (t.synced ? "synced " : "free ") << t.delay << " s at " << t.fs << " Hz";
    return text.str();
}

// A small impulse into a fully wet engine: the repeats are the impulse response of the write paths, read back
// through the modulated delay. Returns the left output.
std::vector<float> impulseRepeats(const Timing& t, double echo, size_t samples)
{
    warbler::TapeEcho engine;
    engine.delayTarget = t.delay;
    engine.synced = t.synced;
    engine.echoTarget = echo;
    engine.mixTarget = 1.0;
    warbler::prepareTapeEcho(engine, t.fs);
    std::vector<float> out(samples);
    for (size_t n = 0; n < samples; ++n)
        out[n] = engine.process(n == 0 ? 0.01f : 0.0f, 0.0f).left;
    return out;
}

// The impulse response is short (the tone low-pass lets most of it through in its first sample), so the largest
// output sample is the one nearest to where the read position passes the impulse.
constexpr double arrivalTolerance = 1.0; // samples

void expectRepeatsAt(const Timing& t, double echo, int repeats)
{
    const auto samples = (size_t)std::ceil((repeats * t.delay * 1.01 + 0.01) * t.fs);
    const auto m = formula::delayModulation(t.fs, t.delay, samples);
    const auto out = impulseRepeats(t, echo, samples);

    double written = 0.0;
    for (int k = 1; k <= repeats; ++k)
    {
        // Repeat k is written back into the lines when repeat k - 1 is read.
        const double expected = arrival(m, t.fs, t.delay, written);
        ASSERT_GT(expected, 0.0) << describe(t);
        const double window = 0.002 * t.delay * t.fs + 4.0;
        const auto at =
            dsptest::indexOfPeak(out, (size_t)std::max(1.0, expected - window), (size_t)(expected + window));
        EXPECT_NEAR((double)at, expected, arrivalTolerance) << "repeat " << k << ", " << describe(t);
        // Nothing arrives in the half delay before a repeat but the fading tail of the one before.
        const auto quietFrom = (size_t)std::max(1.0, expected - 0.5 * t.delay * t.fs);
        EXPECT_LT(dsptest::peak(out, quietFrom, (size_t)(expected - window)), 0.01 * std::abs(out[at]))
            << "repeat " << k << ", " << describe(t);
        // The paths' filters delay the peak by up to a sample on each pass, so each repeat is timed from the
        // peak of the one before.
        written = (double)at;
    }
}
} // namespace

TEST(FormulaEchoTiming, FreeRepeatsArriveWhereTheModulatedDelayReadsThem)
{
    const Timing cases[] = {
        { 48000.0, 0.3, false },  { 44100.0, 0.08, false }, { 96000.0, 0.8, false },
        { 48000.0, 0.55, false }, { 8000.0, 0.2, false },
    };
    for (const auto& t : cases)
        expectRepeatsAt(t, 0.5, 3);
}

// Each division's length in quarter notes, in the order of the sync choices (the dotted sixteenth last).
constexpr double divisionQuarters[] = { 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 0.375 };

TEST(FormulaEchoTiming, SyncedRepeatsArriveAtEachDivisionOfTheTempo)
{
    const double fs = 16000.0; // every arrival is still sample-exact; the long divisions stay quick
    for (const double bpm : { 60.0, 97.0, 120.0, 174.0, 300.0 })
        for (double quarters : divisionQuarters)
        {
            const double seconds = std::clamp(60.0 / bpm * quarters, 0.02, 3.0);
            expectRepeatsAt({ fs, seconds, true }, 0.5, seconds < 1.0 ? 2 : 1);
        }
}

// The read position itself, measured to a small fraction of a sample: the left input is a sine and the right the
// cosine of the same frequency, so the two wet outputs are the sine and cosine of one phase, which gives the phase
// of what is read at every sample. Less the write path's own phase shift it is the read delay; the test compares
// it with (1 + m) fs d along several seconds of wow, flutter and drift, across drift redraws.
TEST(FormulaEchoTiming, ReadPositionFollowsWowFlutterAndDriftSampleBySample)
{
    struct Case
    {
        double fs;
        double delay;
        bool synced;
    };
    const Case cases[] = {
        { 48000.0, 0.3, false },  { 48000.0, 0.8, false }, { 44100.0, 1.5, true },
        { 96000.0, 0.12, false }, { 48000.0, 3.0, true },
    };
    const double hz = 500.0;
    const double amplitude = 0.01;
    for (const auto& c : cases)
    {
        warbler::TapeEcho engine;
        engine.delayTarget = c.delay;
        engine.synced = c.synced;
        engine.mixTarget = 1.0;
        warbler::prepareTapeEcho(engine, c.fs);

        const double w = 2.0 * formula::pi * hz / c.fs;
        const double pathPhase = std::arg(formula::outputPathResponse(c.delay, 20.0, 20000.0, hz, c.fs));
        const auto settled = (size_t)((c.delay * 1.01 + 0.3) * c.fs);
        const auto samples = settled + (size_t)(2.5 * c.fs);
        const auto m = formula::delayModulation(c.fs, c.delay, samples);

        double worst = 0.0;
        size_t worstAt = 0;
        double largestSwing = 0.0;
        for (size_t n = 0; n < samples; ++n)
        {
            const auto y = engine.process((float)(amplitude * std::sin(w * (double)n)),
                                          (float)(amplitude * std::cos(w * (double)n)));
            if (n < settled)
                continue;
            const double expected = (1.0 + m[n]) * c.fs * c.delay;
            // The phase read is w (n - D) + pathPhase, known up to whole periods: take the D nearest the expected.
            const double phase = std::atan2((double)y.left, (double)y.right) - pathPhase;
            const double period = c.fs / hz;
            double measured = (double)n - phase / w;
            measured += period * std::round((expected - measured) / period);
            if (std::abs(measured - expected) > worst)
            {
                worst = std::abs(measured - expected);
                worstAt = n;
            }
            largestSwing = std::max(largestSwing, std::abs(expected - c.fs * c.delay));
        }
        // The finest term, the 17.1 Hz flutter, moves the read point by 0.000012 wowDepth fs d samples (0.16 at
        // 300 ms and 48 kHz); a tenth of that changed is far more than the measurement's own error.
        EXPECT_LT(worst, 0.004) << "at sample " << worstAt << ", " << c.delay << " s at " << c.fs << " Hz";
        EXPECT_GT(largestSwing, 0.5) << "the modulation should move the read point by samples";
    }
}

// A change of delay time, read off a line that holds its own index: with the left main line filled with the ramp
// value = index·scale (the right with its negative), a read at delay D returns (n - D)·scale exactly (the cubic
// reproduces a straight line), so the output shows where the lines were read at every sample. In free mode the delay
// glides with its 40 ms smoothing; in sync mode the old and the new time are read together and crossfaded along a
// smoothstep over 40 ms. The wow depth follows the gliding delay at each 32-sample tone refresh in both modes.
TEST(FormulaEchoTiming, TimeChangeGlidesWhenFreeAndCrossfadesWhenSynced)
{
    struct Case
    {
        double fs;
        double from;
        double to;
        bool synced;
    };
    const Case cases[] = {
        { 48000.0, 0.25, 0.45, false }, { 48000.0, 0.25, 0.45, true }, { 44100.0, 0.6, 0.3, false },
        { 44100.0, 0.6, 0.3, true },    { 96000.0, 0.375, 0.5, true },
    };
    constexpr double scale = 1e-6;
    for (const auto& c : cases)
    {
        warbler::TapeEcho engine;
        engine.delayTarget = c.from;
        engine.synced = c.synced;
        engine.mixTarget = 1.0;
        warbler::prepareTapeEcho(engine, c.fs);
        const double length = (double)engine.mainLines[0].size();
        // The right line falls where the left rises, so each channel is seen on its own.
        for (size_t i = 0; i < engine.mainLines[0].size(); ++i)
        {
            engine.mainLines[0][i] = (double)i * scale;
            engine.mainLines[1][i] = -(double)i * scale;
        }
        engine.delayTarget = c.to; // as a new block would bring it

        // Until the reads reach what this run writes.
        const auto samples = (size_t)(0.9 * std::min(c.from, c.to) * c.fs);
        const auto shape = formula::modulationShape(c.fs, samples);
        const double smoothing = formula::timeConstantCoefficient(0.04, c.fs);
        double delay = c.from; // the smoothed delay time, which the tone refresh follows
        double depth = formula::toneFor(c.from).wowDepth;
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t n = 0; n < samples; ++n)
        {
            delay += (c.to - delay) * smoothing;
            if (n % 32 == 0)
                depth = formula::toneFor(delay).wowDepth;
            const double m = shape[n] * depth;
            auto valueAt = [&](double d) { return ((double)n - (1.0 + m) * c.fs * d + length) * scale; };

            double expected;
            if (!c.synced)
                expected = valueAt(delay);
            else
            {
                const double position = std::min(1.0, (double)(n + 1) / (0.04 * c.fs));
                const double w = position * position * (3.0 - 2.0 * position);
                expected = position < 1.0 ? w * valueAt(c.to) + (1.0 - w) * valueAt(c.from) : valueAt(c.to);
            }
            const auto y = engine.process(0.0f, 0.0f);
            const double error =
                std::max(std::abs((double)y.left - expected), std::abs((double)y.right + expected)) / scale;
            if (error > worst)
            {
                worst = error;
                worstAt = n;
            }
        }
        // In samples of read position; the float output resolves 0.015 of a sample here (0.03 at 96 kHz).
        EXPECT_LT(worst, 0.1) << "at sample " << worstAt << ", " << (c.synced ? "synced " : "free ") << c.from
                              << " s to " << c.to << " s at " << c.fs << " Hz";
    }
}
