/*
 * Checks the tape saturator, the pitch glide and the width enhancer mostly by driving each one
 * directly, sample by sample, with its state held in the test, so that a failure points at one
 * stage and not at the whole engine. Levels, offsets and the correlation reading are taken after a
 * run-in, because all three stages carry smoothed state from call to call. The vector forms of the
 * saturator's power are compared with pow where the build has them, and one glide test renders
 * through the complete engine to measure the pitch that comes out.
 */
#include "EngineTestHelpers.h"

#include "dsp/KernelEntryPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using dsptest::makeEngine;

namespace
{
constexpr double fs48 = 48000.0;

// Runs a kernel function over values in chunks of its lane width, the last chunk padded with 1.
template <typename LaneArray, typename Function>
std::vector<double> inLanes(const std::vector<double>& values, Function function)
{
    std::vector<double> result;
    for (size_t i = 0; i < values.size(); i += LaneArray().size())
    {
        LaneArray a {}, out {};
        // The padding value 1 is the smallest a the saturator can form from 1 + (kv)^2, so spare
        // lanes stay within the function's range.
        for (size_t lane = 0; lane < a.size(); ++lane)
            a[lane] = i + lane < values.size() ? values[i + lane] : 1.0;
        function(a, out);
        // Results of padded lanes are dropped, so the output lines up index for index with values:
        // with 4 lanes and 7 values, the second chunk adds 3 results.
        for (size_t lane = 0; lane < a.size() && i + lane < values.size(); ++lane)
            result.push_back(out[lane]);
    }
    return result;
}
} // namespace

// The state starts at arbitrary nonzero values and is carried from one x to the next, so any leak
// of it into the output at burn 0 would break the exact comparison. Dividing by the drive after
// the tanh keeps the gain near 1 for small x.
TEST(TapeBurn, ZeroBurnIsExactlyTheCleanTanhWhateverTheState)
{
    auto engine = makeEngine(fs48, 0.3);
    warbler::TapeEcho::BurnState state;
    state.lastInput = 0.7;
    state.lowpass = -0.3;
    state.darkened = 0.9;
    state.envelope = 2.0;
    for (double x : { -3.0, -0.5, 0.0, 1e-6, 0.25, 1.0, 4.0 })
    {
        const double drive = engine.burnDrive;
        EXPECT_EQ(warbler::kernels::tapeBurnScalar(engine, x, state, 0.0), std::tanh(x * drive) / drive) << x;
        EXPECT_EQ(state.lastInput, x) << "the burned path keeps running";
    }
}

TEST(TapeBurn, FullBurnCompressesLoudInputAndIsSlightlyAsymmetric)
{
    auto engine = makeEngine(fs48, 0.3);
    // Holds a constant input for 20000 samples, about 0.42 s, so that the result is the settled
    // one and not the attack. Each call has a state of its own, which keeps the loud, positive and
    // negative runs independent.
    auto settle = [&](double x)
    {
        warbler::TapeEcho::BurnState state;
        double y = 0.0;
        for (int i = 0; i < 20000; ++i)
            y = warbler::kernels::tapeBurnScalar(engine, x, state, 1.0);
        return y;
    };

    const double loud = settle(2.0);
    EXPECT_GT(loud, 0.0);
    EXPECT_LT(loud, 2.0);

    const double up = settle(0.05);
    const double down = settle(-0.05);
    EXPECT_GT(up, 0.0);
    EXPECT_LT(down, 0.0);
    EXPECT_NE(std::abs(up), std::abs(down));
    // The two polarities have to differ, but by no more than 1 %: the asymmetry is a slight
    // colour, not a rectifier.
    EXPECT_NEAR(std::abs(up), std::abs(down), 0.01 * std::abs(up));
}

TEST(TapeBurn, HeavierBurnDarkensLoudMaterial)
{
    auto engine = makeEngine(fs48, 0.3);
    // Returns the RMS of the second half of a one-second sine, leaving the first half for the
    // state to settle. Both test tones fit whole cycles into those 24000 samples (100 at 200 Hz,
    // 4000 at 8 kHz), so no partial cycle biases the level.
    auto level = [&](double burn, double hz)
    {
        warbler::TapeEcho::BurnState state;
        double sum = 0.0;
        const int n = 48000;
        for (int i = 0; i < n; ++i)
        {
            const double y =
                warbler::kernels::tapeBurnScalar(engine, 0.9 * std::sin(2.0 * M_PI * hz * i / fs48), state, burn);
            if (i >= n / 2)
                sum += y * y;
        }
        return std::sqrt(sum / (n / 2));
    };
    // Treble loss relative to the bass, for each burn amount.
    const double tiltHalf = level(0.5, 8000.0) / level(0.5, 200.0);
    // Dividing by the 200 Hz level takes out the overall compression, which also changes with
    // burn, and leaves the tilt. Full burn has to lose at least 15 % more treble than half burn.
    const double tiltFull = level(1.0, 8000.0) / level(1.0, 200.0);
    EXPECT_LT(tiltFull, 0.85 * tiltHalf);
}

#if NEWTLARK_HAS_AVX2_KERNEL
// The vector kernels compute the saturator's (1 + (kv)^2)^-0.35 from tables and a short series instead of pow (the
// AVX2 and the AVX-512 kernel in forms of their own); each has to agree with pow to a few units in the last place
// over every a the saturator can see.
TEST(TapeBurn, VectorSaturatorPowersAgreeWithPow)
{
    std::vector<double> values { 1.0, std::nextafter(1.0, 2.0), 2.0, std::nextafter(2.0, 1.0), 1.5, 3.0, 1e300 };
    // Powers of two and their neighbours (table edges of the exponent), and a dense sweep over many octaves that
    // crosses every mantissa table cell.
    for (int e = 1; e < 1023; ++e)
    {
        // Starting at e = 1 keeps the lower neighbour of each power at or above 1, and ending at
        // 2^1022 keeps the upper one finite.
        const double p = std::ldexp(1.0, e);
        values.insert(values.end(), { p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL) });
    }
    // A ratio of 1.0001 gives about 6900 points per octave over some 40 octaves.
    for (double a = 1.0; a < 1e12; a *= 1.0001)
        values.push_back(a);

    using Powers = std::function<std::vector<double>(const std::vector<double>&)>;
    // The two kernels take lane arrays of different types; std::function hides that, so one loop
    // can check both.
    struct Form
    {
        const char* name;
        bool runs;
        Powers powers;
    };
    const Form forms[] = {
        { "AVX2", warbler::cpuRunsAvx2Kernel(),
          [](const std::vector<double>& a)
          { return inLanes<warbler::kernels::Lanes>(a, warbler::kernels::saturatorPowersAvx2); } },
        { "AVX-512", warbler::cpuRunsAvx512Kernel(),
          [](const std::vector<double>& a)
          { return inLanes<warbler::kernels::WideLanes>(a, warbler::kernels::saturatorPowersAvx512); } },
    };
    for (const auto& form : forms)
    {
        // This has to come before the call: running the instructions on a processor that lacks
        // them would end the test program.
        if (!form.runs)
            continue;
        const auto result = form.powers(values);
        double worstUlps = 0.0;
        double worstAt = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            const double expected = std::pow(values[i], -0.35);
            // The gap from the expected value up to the next double is the unit the error is
            // counted in, which makes one limit fit results of very different size.
            const double ulp = std::nextafter(expected, HUGE_VAL) - expected;
            const double ulps = std::abs(result[i] - expected) / ulp;
            if (ulps > worstUlps)
            {
                worstUlps = ulps;
                worstAt = values[i];
            }
        }
        // exp(-0.35 log a) from libmvec, the form these replace, is off by as much for large a.
        EXPECT_LE(worstUlps, 6.0) << form.name << " at a = " << worstAt;

        // Overflowed levels give 0, as pow does.
        const auto special = form.powers({ HUGE_VAL, 1.0, HUGE_VAL, 4.0 });
        // Infinite and ordinary values share a chunk, so the zero for an overflowed lane must not
        // disturb its neighbours.
        EXPECT_EQ(special[0], 0.0) << form.name;
        EXPECT_EQ(special[2], 0.0) << form.name;
        EXPECT_NEAR(special[1], 1.0, 2.3e-16) << form.name;
        // 4^-0.35 is about 0.616, where doubles lie 1.1e-16 apart, so this tolerance admits just
        // the value pow itself gives.
        EXPECT_NEAR(special[3], std::pow(4.0, -0.35), 1e-16) << form.name;
    }
}
#endif

// Tables are indexed by glide mode, with mode 0 flat. Entries 0 and 2048 are the start and end of
// a period; zero at both lets the curve repeat without a jump in the read position.
TEST(PitchGlide, TablesStartAndEndAtZeroAndUpAndDownMirrorEachOther)
{
    warbler::PitchGlide glide;
    glide.prepare(fs48);
    ASSERT_EQ(glide.tables.size(), 7u);
    for (double v : glide.tables[0])
        ASSERT_EQ(v, 0.0);
    for (int k = 1; k <= 6; ++k)
    {
        EXPECT_EQ(glide.tables[(size_t)k][0], 0.0) << k;
        EXPECT_EQ(glide.tables[(size_t)k][2048], 0.0) << k;
    }

    const auto& down = glide.tables[1];
    const auto& up = glide.tables[4];
    size_t largest = 0;
    for (size_t j = 0; j < down.size(); ++j)
    {
        // Below 1e-6 the sign may be mere rounding, so opposite signs are required above that.
        if (std::abs(down[j]) > 1e-6)
        {
            EXPECT_TRUE((down[j] < 0.0) != (up[j] < 0.0)) << j;
        }
        EXPECT_NEAR(down[j], -up[j], 0.05 * std::abs(up[j]) + 1e-6) << j;
        if (std::abs(down[j]) > std::abs(down[largest]))
            largest = j;
    }
    EXPECT_NEAR((double)largest / 2048.0, 0.72, 0.05);
    // The table is in fractions of the delay time: a peak of 0.005 at a 0.3 s delay and 48 kHz is
    // 72 samples, the figure the offset test below expects.
    EXPECT_NEAR(std::abs(down[largest]), 0.005, 0.0015);

    // Building twice gives the same tables.
    auto again = glide.tables;
    warbler::buildGlideTables(again);
    // The rebuild starts from filled tables, so equality also shows that old contents do not add
    // to the new ones.
    EXPECT_EQ(again, glide.tables);
}

TEST(PitchGlide, CurvesHoldUntilTheirFirstSlideAndEndOnTheirLastValue)
{
    struct Case
    {
        int mode;
        double flatUntil;
        double endCents;
    };
    for (const Case c : { Case { 1, 0.62, -38 }, Case { 2, 0.35, -9 }, Case { 3, 0.22, -47 }, Case { 4, 0.62, 38 },
                          Case { 5, 0.35, -2 }, Case { 6, 0.22, 47 } })
    {
        for (double p = 0.0; p <= c.flatUntil; p += 0.01)
            EXPECT_EQ(warbler::glideCurveCents(c.mode, p), 0.0) << c.mode << " at " << p;
        EXPECT_NE(warbler::glideCurveCents(c.mode, c.flatUntil + 0.01), 0.0) << c.mode;
        EXPECT_EQ(warbler::glideCurveCents(c.mode, 0.99), c.endCents) << c.mode;
        EXPECT_EQ(warbler::glideCurveCents(c.mode, 1.0), c.endCents) << c.mode;
    }
    // Mode 2 is not monotonic: it dips to -19 cents here and comes back to end on -9.
    EXPECT_DOUBLE_EQ(warbler::glideCurveCents(2, 0.45), -19.0);
}

TEST(PitchGlide, OffsetIsZeroWithoutModeOrDepthAndSlewLimitedWhenMorphing)
{
    // The smoothed depth starts at full after preparation, so the first half second is left out of the maximum.
    auto run = [](int mode, double depth, int switchToMode)
    {
        warbler::PitchGlide glide;
        glide.prepare(fs48);
        double maxOffset = 0.0;
        double maxStep = 0.0;
        double previous = 0.0;
        // The mode changes at sample 30000. The largest step covers the whole run, including the
        // first call, which is measured from an offset of 0.
        for (int i = 0; i < (int)fs48; ++i)
        {
            const int m = i < 30000 ? mode : switchToMode;
            const double offset = glide.nextOffset(0.5, 0.3, m, depth);
            if (i >= 24000)
                maxOffset = std::max(maxOffset, std::abs(offset));
            maxStep = std::max(maxStep, std::abs(offset - previous));
            previous = offset;
        }
        return std::make_pair(maxOffset, maxStep);
    };

    EXPECT_EQ(run(0, 1.0, 0).first, 0.0);
    // The smoothed depth decays from full toward 0, so a small remainder is allowed here, whereas
    // mode 0 must give exactly 0.
    EXPECT_LT(run(1, 0.0, 1).first, 1e-3);
    const auto full = run(1, 1.0, 1);
    EXPECT_NEAR(full.first, 0.005 * 0.3 * fs48, 0.3 * 0.005 * 0.3 * fs48);

    const auto morph = run(1, 1.0, 4);
    EXPECT_LE(morph.second, 0.1 + 1e-12);
    // Shows that the step limit is met by an offset that really moves, not by one stuck near zero.
    EXPECT_GT(morph.first, 10.0);
}

TEST(PitchGlide, ParksAfterFiveMillisecondsOfSilenceAndRestartsItsCurve)
{
    warbler::PitchGlide glide;
    glide.prepare(fs48);
    for (int i = 0; i < 10000; ++i)
        glide.nextOffset(0.5, 0.3, 1, 1.0);
    EXPECT_FALSE(glide.idle);
    // 10000 samples of a 14400-sample period put the phase near 0.69, well into the curve, so the
    // later reset to 0 is visible.
    EXPECT_GT(glide.phase, 0.6);

    const int parkAfter = (int)(fs48 * 0.005);
    // 5 ms is 240 samples: 239 silent calls leave the glide running, and the 240th parks it.
    for (int i = 0; i < parkAfter - 1; ++i)
        glide.nextOffset(0.0, 0.3, 1, 1.0);
    EXPECT_FALSE(glide.idle);
    EXPECT_EQ(glide.nextOffset(0.0, 0.3, 1, 1.0), 0.0);
    EXPECT_TRUE(glide.idle);
    EXPECT_EQ(glide.phase, 0.0);

    glide.nextOffset(0.5, 0.3, 1, 1.0);
    EXPECT_FALSE(glide.idle);
    // The first sounding sample already advances the phase by one step, 1/14400, from the parked
    // 0.
    EXPECT_NEAR(glide.phase, 1.0 / (0.3 * fs48), 1e-12);
}

TEST(PitchGlide, BendsThePitchOfTheAudibleRepeat)
{
    // A steady tone repeated with GLIDE DOWN: the tail of each period plays lower than the head. The closing
    // correction that brings the offset back to zero plays the head slightly fast (well under 15 cents).
    auto engine = makeEngine(fs48, 0.5, 0.0, 1.0);
    engine.glideMode = 1;
    const size_t n = (size_t)(fs48 * 1.0);
    const auto tone = dsptest::sine(n, 1000.0, fs48, 0.2f);
    const auto out = dsptest::render(engine, { tone, tone }, n).left;

    // Counts sign changes, two per cycle, so a window resolves half a cycle over its length: about
    // 2 Hz for the 0.24 s head, 10 Hz for the 0.05 s bent part.
    auto crossingsPerSecond = [&](double from, double to)
    {
        int count = 0;
        const auto a = (size_t)(from * fs48), b = (size_t)(to * fs48);
        for (size_t i = a + 1; i < b; ++i)
            count += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
        return count / 2.0 / (to - from);
    };
    const double head = crossingsPerSecond(0.52, 0.76);
    // The repeat starts at 0.5 s and lasts 0.5 s, so this window is 80 to 90 % of its period,
    // after mode 1 has begun to slide at 62 %. The limit of 25 cents down is about 985.7 Hz; the
    // curve's end at -38 cents would give about 978 Hz.
    const double bent = crossingsPerSecond(0.5 + 0.5 * 0.8, 0.5 + 0.5 * 0.9);
    EXPECT_NEAR(head, 1000.0, 10.0);
    EXPECT_LT(bent, 1000.0 * std::exp2(-25.0 / 1200.0));
}

TEST(WidthEnhancer, MonoInputGainsSyntheticSideWhileAlreadyWideInputGetsNone)
{
    warbler::WidthEnhancer mono;
    mono.prepare(fs48, 1.0);
    warbler::WidthEnhancer wide;
    wide.prepare(fs48, 1.0);

    const auto tone = dsptest::sine(48000, 900.0, fs48, 0.3f);
    const auto other = dsptest::sine(48000, 1300.0, fs48, 0.3f);
    double monoSide = 0.0, wideExtra = 0.0, wideSide = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const double e = mono.enhance(tone[i], tone[i], 1.0);
        ASSERT_TRUE(std::isfinite(e));
        if (i > 24000)
            monoSide = std::max(monoSide, std::abs(e));

        // Left and right unrelated: side as large as the mid.
        const double s = wide.enhance(tone[i], other[i], 1.0);
        if (i > 24000)
        {
            wideSide = std::max(wideSide, std::abs((double)(tone[i] - other[i]) / 2.0));
            // The returned side includes the input's own side, so its peak is held against twice
            // the input side's peak and not against zero.
            wideExtra = std::max(wideExtra, std::abs(s));
        }
    }
    EXPECT_GT(monoSide, 0.005);
    EXPECT_LT(monoSide, 0.3) << "bounded by the level match and the correlation safety";
    EXPECT_GE(mono.correlation, 0.0f) << "mono compatibility kept";
    EXPECT_LT(wideExtra, 2.0 * wideSide);
}

TEST(WidthEnhancer, AntiPhaseOutputBacksTheEffectOff)
{
    warbler::WidthEnhancer enhancer;
    enhancer.prepare(fs48, 1.0);
    const auto tone = dsptest::sine(96000, 500.0, fs48, 0.3f);
    for (size_t i = 0; i < 48000; ++i)
        enhancer.enhance(tone[i], -tone[i], 1.0);
    // One second is many times the meter's 0.24 s time constant, so the correlation has settled
    // near -1 and has pulled the safety factor toward its floor of 0.4.
    EXPECT_LT(enhancer.correlation, -0.9f);
    EXPECT_LT(enhancer.safety, 0.45f);

    // The same enhancer carries on, so recovery starts from the backed-off state. Safety rises far
    // more slowly than it falls (0.9 s against 0.08 s) and waits for the correlation to recover
    // first, hence a limit well below 1.
    for (size_t i = 48000; i < 96000; ++i)
        enhancer.enhance(tone[i], tone[i], 1.0);
    EXPECT_GT(enhancer.safety, 0.6f) << "recovers over about a second";
}
