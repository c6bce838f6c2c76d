// SQUISH's timing: each compressor's envelope rises and falls along exp(-n / (tau fs)) with its mode's attack and
// release times, and its gain follows the static law of that envelope. The expected values are worked out here from
// the laws' table (offset, knee, slope, make-up, attack, release), not taken from the engine.
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
struct Law
{
    const char* name;
    double offsetDb, kneeDb, slope, makeupDb, attackSeconds, releaseSeconds;
};
const std::array<Law, 3> laws = { {
    { "SOFT", 12.0, 4.0, 0.5, 1.0, 0.025, 0.18 },
    { "SQUISH", 20.0, 5.0, 0.75, 5.0, 0.01, 0.22 },
    { "SQUASH", 28.0, 6.0, 0.875, 9.5, 0.003, 0.12 },
} };

// Gain of a law for an envelope level: x = 20 log10(env) + offset, reduction slope·x above the knee, the quadratic
// slope·(x + K)^2 / (4K) inside it, none below.
double lawGain(const Law& law, double envelope)
{
    const double x = 20.0 * std::log10(std::max(envelope, 1e-12)) + law.offsetDb;
    const double k = law.kneeDb;
    const double reduction = x >= k ? law.slope * x : x > -k ? law.slope * (x + k) * (x + k) / (4.0 * k) : 0.0;
    return std::pow(10.0, (law.makeupDb - reduction) / 20.0);
}

// The share of an envelope's old value kept per sample for a time constant.
double kept(double seconds, double fs)
{
    return std::exp(-1.0 / (seconds * fs));
}
} // namespace

// A step up from silence to 0.5 held for 0.3 s, then a drop to 0.05: every envelope (all three run whatever the
// mode) follows level·(1 - a^n) up and 0.05 + (top - 0.05)·r^n down, and the selected mode's gain is its law of
// that envelope.
TEST(StageSquish, EnvelopesRiseAndFallWithEachModesAttackAndReleaseTimes)
{
    constexpr double high = 0.5, low = 0.05;
    for (double fs : { 44100.0, 48000.0 })
        for (int mode = 1; mode <= 3; ++mode)
        {
            warbler::Squish squish;
            squish.prepare(fs, mode);
            const int rise = (int)(0.3 * fs), fall = (int)(0.5 * fs);
            std::array<double, 3> worst {};
            double worstGain = 0.0;
            for (int n = 0; n < rise + fall; ++n)
            {
                const bool rising = n < rise;
                const double gain = squish.gain(rising ? high : low, mode);
                for (size_t i = 0; i < 3; ++i)
                {
                    const double a = kept(laws[i].attackSeconds, fs);
                    const double r = kept(laws[i].releaseSeconds, fs);
                    const double top = high * (1.0 - std::pow(a, rise));
                    const double expected =
                        rising ? high * (1.0 - std::pow(a, n + 1)) : low + (top - low) * std::pow(r, n - rise + 1);
                    worst[i] = std::max(worst[i], std::abs(squish.envelopes[i] - expected) / expected);
                    if (i == (size_t)mode - 1)
                        worstGain = std::max(worstGain, std::abs(gain - lawGain(laws[i], expected)) / gain);
                }
            }
            for (size_t i = 0; i < 3; ++i)
                EXPECT_LT(worst[i], 1e-9)
                    << laws[i].name << " envelope at " << fs << " Hz, " << laws[(size_t)mode - 1].name << " selected";
            EXPECT_LT(worstGain, 1e-9) << laws[(size_t)mode - 1].name << " at " << fs << " Hz";
        }
}

// A change of mode moves the weights along 1 - e^(-n / (0.025 fs)) until they are within 1e-9 of their targets,
// and the gain is 1 plus each weight times its law's gain minus 1.
TEST(StageSquish, ModeChangeCrossfadesTheLawsWithATwentyFiveMillisecondTimeConstant)
{
    constexpr double fs = 48000.0;
    constexpr double level = 0.3;
    warbler::Squish squish;
    squish.prepare(fs, 1);
    const double left = kept(0.025, fs);
    int snappedAt = -1;
    for (int n = 0; n < (int)(0.6 * fs); ++n)
    {
        const double gain = squish.gain(level, 3);
        double expectedFrom = std::pow(left, n + 1);
        double expectedTo = 1.0 - expectedFrom;
        if (expectedFrom < 1e-9)
        {
            expectedFrom = 0.0;
            expectedTo = 1.0;
            if (snappedAt < 0)
                snappedAt = n;
        }
        ASSERT_NEAR(squish.weights[0], expectedFrom, 1e-12) << n;
        ASSERT_NEAR(squish.weights[2], expectedTo, 1e-12) << n;
        ASSERT_EQ(squish.weights[1], 0.0);
        const double envelopeSoft = level * (1.0 - std::pow(kept(laws[0].attackSeconds, fs), n + 1));
        const double envelopeSquash = level * (1.0 - std::pow(kept(laws[2].attackSeconds, fs), n + 1));
        const double expected = 1.0 + expectedFrom * (lawGain(laws[0], envelopeSoft) - 1.0) +
                                expectedTo * (lawGain(laws[2], envelopeSquash) - 1.0);
        ASSERT_NEAR(gain, expected, 1e-9 * expected) << n;
    }
    // ln(1e9) time constants: about 0.52 s.
    EXPECT_NEAR(snappedAt, std::log(1e9) * 0.025 * fs, 2.0);
}

// Through the engine: both main lines hold a constant (left 0.5, right -0.25), so from the first sample the
// detector sees the larger absolute wet tap, 0.5, and the envelope of the selected mode rises from 0 after
// preparation; both wet taps are scaled by the same gain.
TEST(StageSquish, EngineScalesBothWetTapsByTheLawOfTheLargerTapsEnvelope)
{
    constexpr double fs = 48000.0;
    constexpr double left = 0.5, right = -0.25;
    for (int mode = 1; mode <= 3; ++mode)
    {
        warbler::TapeEcho engine;
        engine.squishMode = mode;
        engine.mixTarget = 1.0;
        engine.delayTarget = 2.0;
        warbler::prepareTapeEcho(engine, fs);
        std::fill(engine.mainLines[0].begin(), engine.mainLines[0].end(), left);
        std::fill(engine.mainLines[1].begin(), engine.mainLines[1].end(), right);

        const Law& law = laws[(size_t)mode - 1];
        const double a = kept(law.attackSeconds, fs);
        double worst = 0.0;
        for (int n = 0; n < (int)(0.25 * fs); ++n)
        {
            const auto out = engine.process(0.0f, 0.0f);
            const double gain = lawGain(law, left * (1.0 - std::pow(a, n + 1)));
            worst = std::max(worst, std::abs(out.left - left * gain) / (left * gain));
            worst = std::max(worst, std::abs(out.right - right * gain) / (std::abs(right) * gain));
        }
        EXPECT_LT(worst, 2e-7) << law.name;
    }
}
