/*
 * Drives the complete echo engine sample by sample and checks what comes out as well as the public
 * state it leaves behind. The usual path is to build an engine, set its targets, prepare it and
 * then process or render. Preparing again after changing targets snaps the controls to them,
 * whereas changing them without preparing makes the engine ramp, fade or glide, and several tests
 * depend on that difference. Twin engines fed the same number of samples stay in step, which makes
 * bit-for-bit comparisons possible.
 */
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <utility>

using dsptest::makeEngine;
using dsptest::StereoBuffer;

namespace
{
constexpr double fs48 = 48000.0;

// Stricter than ==: it tells -0 from +0, and it would accept two NaNs with the same bits.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

TEST(TapeEcho, UnpreparedEnginePassesInputThroughAndSilencesNonFiniteSamples)
{
    // No preparation takes place here, so the engine has to cope without its lines being set up. A
    // NaN becomes zero on its own channel only.
    warbler::TapeEcho engine;
    const auto a = engine.process(0.25f, -0.75f);
    EXPECT_EQ(a.left, 0.25f);
    EXPECT_EQ(a.right, -0.75f);

    const auto b = engine.process(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_EQ(b.left, 0.0f);
    EXPECT_EQ(b.right, 0.5f);
}

TEST(TapeEcho, NonFiniteInputIsSilenceAndLeavesTheOtherChannelAlone)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float badSample : bad)
    {
        // The twin gets plain zeros where this engine gets bad samples. With echo at 0.6, anything
        // non-finite that reached the lines would keep circulating and show up in later samples.
        auto withBad = makeEngine(fs48, 0.1, 0.6, 0.5);
        auto withZero = makeEngine(fs48, 0.1, 0.6, 0.5);
        const auto right = dsptest::noise(20000, 0.5f);
        for (size_t i = 0; i < right.size(); ++i)
        {
            // 97 is three times 32 plus one, so successive bad samples move through all positions
            // of the 32-sample coefficient refresh cycle, starting with sample 0.
            const bool poison = i % 97 == 0;
            const auto y = withBad.process(poison ? badSample : 0.0f, right[i]);
            const auto ref = withZero.process(0.0f, right[i]);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << i;
            ASSERT_TRUE(sameBits(y.left, ref.left) && sameBits(y.right, ref.right)) << "sample " << i;
        }
    }
}

TEST(TapeEcho, MixAtZeroReturnsTheInputBitForBit)
{
    auto engine = makeEngine(fs48, 0.25, 0.9, 0.0);
    // These are set after preparation, so the stages are switching and ramping while the dry
    // signal passes. Even a tiny wet share or a multiplication that rounds would change the bits.
    engine.burnTarget = 1.0;
    engine.memoryTarget = 1.0;
    engine.squishMode = 3;
    engine.widthTarget = 1.0;
    engine.glideMode = 6;
    const auto left = dsptest::noise(30000, 0.9f, 1u);
    const auto right = dsptest::noise(30000, 0.9f, 2u);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto y = engine.process(left[i], right[i]);
        ASSERT_TRUE(sameBits(y.left, left[i]) && sameBits(y.right, right[i])) << i;
    }
}

TEST(TapeEcho, FirstRepeatOfAnImpulseArrivesAfterTheDelayTime)
{
    struct Case
    {
        double sampleRate;
        double delay;
    };
    for (const Case c : { Case { 48000.0, 0.3 }, Case { 44100.0, 0.08 }, Case { 96000.0, 0.8 } })
    {
        auto engine = makeEngine(c.sampleRate, c.delay);
        const auto n = (size_t)(c.sampleRate * (c.delay + 0.2));
        const StereoBuffer in { dsptest::impulse(n, 0.5f, 0), dsptest::impulse(n, 0.5f, 0) };
        const auto out = dsptest::render(engine, in, n);
        // For 0.3 s at 48 kHz this is sample 14400, with a tolerance of 23.6 samples.
        const double expected = c.delay * c.sampleRate;
        // Wow and drift move the read point by about a tenth of a percent at most.
        const double tolerance = 0.0015 * expected + 2.0;
        // The search starts at sample 10 to skip the instant of the impulse itself.
        const auto at = dsptest::indexOfPeak(out.left, 10, n);
        EXPECT_NEAR((double)at, expected, tolerance) << c.sampleRate << " Hz, " << c.delay << " s";
        EXPECT_GT(out.left[at], 0.15f);
        // Nothing before the repeat: the mix is fully wet and the line was empty.
        EXPECT_LT(dsptest::peak(out.left, 1, (size_t)(expected * 0.9)), 1e-6);
    }
}

TEST(TapeEcho, FullRepeatsSelfOscillateButStayBoundedWhileHalfRepeatsDecay)
{
    // With a 0.1 s delay the repeats come every 4800 samples, so the window from 4000 to 6000 used
    // below holds the first repeat and not the second at 9600.
    auto run = [](double echo)
    {
        auto engine = makeEngine(fs48, 0.1, echo, 1.0);
        const size_t n = (size_t)(fs48 * 12.0);
        const StereoBuffer in { dsptest::impulse(n, 0.3f), dsptest::impulse(n, 0.3f) };
        return dsptest::render(engine, in, n).left;
    };

    const auto full = run(1.0);
    const double firstRepeat = dsptest::peak(full, 4000, 6000);
    // By 11 s the impulse has been round the loop about 110 times, enough for even a slight excess
    // of gain to build up to the limiter.
    const double lateFull = dsptest::peak(full, (size_t)(fs48 * 11.0), full.size());
    EXPECT_GT(lateFull, firstRepeat) << "loop gain above unity should grow the repeats";
    EXPECT_LT(lateFull, 1.5) << "the limiter and the output clip should hold the level";
    for (float v : full)
        ASSERT_TRUE(std::isfinite(v));

    const auto half = run(0.5);
    // About 29 passes separate this window from the first repeat, so the bound holds only if each
    // pass keeps less than roughly 73 % of the level on average.
    const double lateHalf = dsptest::peak(half, (size_t)(fs48 * 3.0), (size_t)(fs48 * 4.0));
    EXPECT_LT(lateHalf, 1e-4 * dsptest::peak(half, 4000, 6000));
}

namespace
{
// Largest relative deviation of the zero-crossing intervals from their nominal length within a window.
double worstPeriodDeviation(const std::vector<float>& x, size_t from, size_t to, double nominalHalfPeriod)
{
    // A negative lastCrossing means no crossing has been seen yet. With fewer than two crossings
    // the result is 0, so silence would look perfect and callers need a separate level check.
    double worst = 0.0;
    double lastCrossing = -1.0;
    for (size_t i = from + 1; i < to; ++i)
    {
        if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
        {
            // Interpolates the crossing between samples: 0.03 followed by -0.01 crosses 0.75 of
            // the way along. Whole-sample positions would be too coarse, since one sample is
            // already 4 % of the 24-sample half period and the synced limit is 3 %. The signs
            // differ, so the divisor cannot be zero.
            const double crossing = (double)(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (lastCrossing >= 0.0)
                worst = std::max(worst, std::abs((crossing - lastCrossing) / nominalHalfPeriod - 1.0));
            lastCrossing = crossing;
        }
    }
    return worst;
}
} // namespace

TEST(TapeEcho, SyncedTimeChangesCrossfadeWithoutBendingWhileFreeChangesGlide)
{
    // 0.3 s and 0.5 s are both whole numbers of 1 kHz cycles, so the crossfaded taps stay in phase.
    auto run = [](bool synced)
    {
        auto engine = makeEngine(fs48, 0.3, 0.0, 1.0);
        engine.synced = synced;
        const size_t n = (size_t)(fs48 * 1.5);
        const auto tone = dsptest::sine(n, 1000.0, fs48, 0.1f);
        std::vector<float> out(n);
        for (size_t i = 0; i < n; ++i)
        {
            // The change comes at 0.9 s, long after the 0.3 s line has filled with tone, so both
            // the old and the new tap read signal.
            if (i == (size_t)(fs48 * 0.9))
                engine.delayTarget = 0.5;
            out[i] = engine.process(tone[i], tone[i]).left;
            if (synced && i == (size_t)(fs48 * 0.9) + 10)
            {
                // Ten samples in, the fade must be under way and must remember both end points.
                EXPECT_LT(engine.fadePosition, 1.0);
                EXPECT_EQ(engine.fadeTo, 0.5);
                EXPECT_EQ(engine.fadeFrom, 0.3);
            }
        }
        return out;
    };

    const size_t changeAt = (size_t)(fs48 * 0.9);
    const auto window = (size_t)(fs48 * 0.1);
    const double halfPeriod = fs48 / 2000.0;

    const auto synced = run(true);
    EXPECT_LT(worstPeriodDeviation(synced, changeAt, changeAt + window, halfPeriod), 0.03);
    // The period check alone would pass on silence, so the level is checked too.
    EXPECT_GT(dsptest::rms(synced, changeAt, changeAt + window), 0.05) << "the crossfade must not drop the tone";

    const auto free = run(false);
    // In free mode the read point travels through the tape, and at least one half period must be
    // stretched beyond 36 samples or squeezed below 12.
    EXPECT_GT(worstPeriodDeviation(free, changeAt, changeAt + window, halfPeriod), 0.5);
}

TEST(TapeEcho, CrossfadeTakesFortyMilliseconds)
{
    auto engine = makeEngine(fs48, 0.3, 0.0, 1.0);
    engine.synced = true;
    engine.delayTarget = 0.4;
    // This is 1920 samples. After 1919 the fade must still be running, and it must have finished
    // by 1921; the spare sample allows for rounding in the accumulated position.
    const int fadeSamples = (int)std::ceil(0.04 * fs48);
    for (int i = 0; i < fadeSamples - 1; ++i)
        engine.process(0.0f, 0.0f);
    EXPECT_LT(engine.fadePosition, 1.0);
    engine.process(0.0f, 0.0f);
    engine.process(0.0f, 0.0f);
    EXPECT_EQ(engine.fadePosition, 1.0);
    EXPECT_EQ(engine.fadeTo, 0.4);
}

TEST(TapeEcho, PingPongSendsBothInputsIntoTheLeftLineAtHalfLevelAndAlternates)
{
    const double delay = 0.2;
    const size_t d = (size_t)(delay * fs48);
    const size_t n = 3 * d + 2000;
    const float level = 0.1f;

    auto crossed = makeEngine(fs48, delay, 0.5, 1.0);
    // Preparing again snaps ping-pong fully on, so the first impulse is not caught in a ramp
    // between the two routings.
    crossed.pingPongTarget = 1.0;
    warbler::prepareTapeEcho(crossed, fs48);
    // Only the right input carries the impulse, so a first repeat on the left proves that it was
    // routed across. The reference engine sends the same impulse down its left channel with
    // ping-pong off.
    const auto pp = dsptest::render(crossed, { {}, dsptest::impulse(n, level) }, n);

    auto straight = makeEngine(fs48, delay, 0.5, 1.0);
    const auto plain = dsptest::render(straight, { dsptest::impulse(n, level), {} }, n);

    // Leaves 600 samples either side for wow and drift. The repeats are 9600 samples apart, so the
    // windows never overlap.
    const auto around = [&](size_t centre) { return std::make_pair(centre - 600, centre + 600); };
    const auto [a0, a1] = around(d);
    const auto [b0, b1] = around(2 * d);

    const double firstLeft = dsptest::peak(pp.left, a0, a1);
    // The impulse is small enough to keep the saturator close to linear, so halving the input also
    // halves the repeat to within 1 %.
    EXPECT_NEAR(firstLeft / dsptest::peak(plain.left, a0, a1), 0.5, 0.01);
    EXPECT_LT(dsptest::peak(pp.right, a0, a1), 1e-3 * firstLeft) << "first repeat on the left only";
    EXPECT_GT(dsptest::peak(pp.right, b0, b1), 0.3 * firstLeft) << "second repeat on the right";
    EXPECT_LT(dsptest::peak(pp.left, b0, b1), 1e-3 * firstLeft);
}

TEST(TapeEcho, FiltersAtTheirEndStopsFadeOutCompletely)
{
    // One engine starts with the filters off, the other moves them to the end stops and lets them fade.
    auto neverFiltered = makeEngine(fs48, 0.1, 0.7, 1.0);
    auto fadedOut = makeEngine(fs48, 0.1, 0.7, 1.0);
    fadedOut.hpFrequency = 1000.0;
    fadedOut.lpFrequency = 2000.0;
    // The engine keeps each cutoff both in hertz and as a logarithm, and the tests write the two
    // together so that they agree.
    fadedOut.hpLogFrequency = std::log(1000.0);
    fadedOut.lpLogFrequency = std::log(2000.0);
    warbler::prepareTapeEcho(fadedOut, fs48);
    EXPECT_EQ(fadedOut.hpAmount, 1.0);
    EXPECT_EQ(fadedOut.lpAmount, 1.0);
    // There is no preparation after this, so the filters have to glide to their end stops and fade
    // out during the second of silence that follows.
    fadedOut.hpFrequency = 20.0;
    fadedOut.lpFrequency = 20000.0;
    fadedOut.hpLogFrequency = std::log(20.0);
    fadedOut.lpLogFrequency = std::log(20000.0);

    // Both engines run the silence, so their wow, drift and refresh counters stay aligned. If only
    // one ran it, the later bit comparison would fail for reasons unrelated to the filters.
    for (int i = 0; i < (int)fs48; ++i)
    {
        neverFiltered.process(0.0f, 0.0f);
        fadedOut.process(0.0f, 0.0f);
    }
    // The amounts must land on exactly zero. A tiny remainder would still alter low bits of the
    // output.
    EXPECT_EQ(fadedOut.hpAmount, 0.0);
    EXPECT_EQ(fadedOut.lpAmount, 0.0);

    const auto input = dsptest::noise(30000, 0.4f);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto a = neverFiltered.process(input[i], -input[i]);
        const auto b = fadedOut.process(input[i], -input[i]);
        ASSERT_TRUE(sameBits(a.left, b.left) && sameBits(a.right, b.right)) << i;
    }
}

TEST(TapeEcho, FiltersBandLimitTheRepeats)
{
    // With no feedback the steady second half contains a single repeat of the tone. Dividing by
    // the unfiltered level cancels the colouring of the tape stages, so the ratios below show the
    // filters alone.
    auto repeatLevel = [](double hz, bool filtered)
    {
        auto engine = makeEngine(fs48, 0.1, 0.0, 1.0);
        if (filtered)
        {
            engine.hpFrequency = 300.0;
            engine.lpFrequency = 5000.0;
            engine.hpLogFrequency = std::log(300.0);
            engine.lpLogFrequency = std::log(5000.0);
            warbler::prepareTapeEcho(engine, fs48);
        }
        const size_t n = (size_t)fs48;
        const auto tone = dsptest::sine(n, hz, fs48, 0.1f);
        const auto out = dsptest::render(engine, { tone, tone }, n);
        return dsptest::rms(out.left, n / 2, n);
    };

    // A ratio of 0.05 is 26 dB down.
    EXPECT_LT(repeatLevel(50.0, true), 0.05 * repeatLevel(50.0, false));
    EXPECT_LT(repeatLevel(15000.0, true), 0.05 * repeatLevel(15000.0, false));
    EXPECT_NEAR(repeatLevel(1200.0, true) / repeatLevel(1200.0, false), 1.0, 0.2);
}

TEST(TapeEcho, MemoryReturnsMaterialFromSixSecondsAgoBandLimited)
{
    auto ghostRatio = [](double memory, double hz)
    {
        auto engine = makeEngine(fs48, 0.3, 0.0, 1.0);
        engine.memoryTarget = memory;
        warbler::prepareTapeEcho(engine, fs48);
        const size_t n = (size_t)(fs48 * 6.8);
        auto burst = dsptest::sine((size_t)(fs48 * 0.2), hz, fs48, 0.2f);
        const auto out = dsptest::render(engine, { burst, burst }, n);
        // The 0.2 s burst repeats from 0.3 to 0.5 s and its ghost follows six seconds later, from
        // 6.3 to 6.5 s. Both windows leave out 30 ms at each edge, where the filters are still
        // settling.
        const double repeat = dsptest::rms(out.left, (size_t)(fs48 * 0.33), (size_t)(fs48 * 0.47));
        const double ghost = dsptest::rms(out.left, (size_t)(fs48 * 6.33), (size_t)(fs48 * 6.47));
        const double between = dsptest::peak(out.left, (size_t)(fs48 * 0.6), (size_t)(fs48 * 6.2));
        EXPECT_LT(between, 1e-3) << "nothing between the repeat and the ghost";
        return ghost / repeat;
    };

    // With memory off, the six-second-old material must stay practically absent.
    EXPECT_LT(ghostRatio(0.0, 500.0), 1e-6);
    const double inBand = ghostRatio(1.0, 500.0);
    EXPECT_GT(inBand, 0.5);
    EXPECT_LT(inBand, 0.7);
    EXPECT_LT(ghostRatio(1.0, 9000.0), 0.5 * inBand) << "the ghost is low-passed near 2200 Hz";
    EXPECT_LT(ghostRatio(1.0, 20.0), 0.85 * inBand) << "and high-passed near 30 Hz";
}

TEST(TapeEcho, SquishModeChangesCrossfadeTheGainLawOverAboutTwentyFiveMilliseconds)
{
    auto engine = makeEngine(fs48, 0.05, 0.0, 1.0);
    const size_t n = (size_t)(fs48 * 1.2);
    const auto tone = dsptest::sine(n, 440.0, fs48, 0.3f);
    const size_t switchAt = (size_t)(fs48 * 0.5);
    const size_t tau = (size_t)(0.025 * fs48);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
    {
        if (i == switchAt)
            engine.squishMode = 3;
        // The check runs before this iteration's process call, so exactly 1200 samples have passed
        // since the switch and the weight should be 1 - 1/e, about 0.632. Mode 3 uses index 2, as
        // off has no weight of its own.
        if (i == switchAt + tau)
        {
            EXPECT_NEAR(engine.squish.weights[2], 1.0 - std::exp(-1.0), 0.01);
        }
        out[i] = engine.process(tone[i], tone[i]).left;
    }
    // The remaining 0.7 s is 28 time constants. Coming within 1e-9 takes about 21, so the weight
    // must have snapped to exactly 1 by now.
    EXPECT_EQ(engine.squish.weights[2], 1.0) << "snaps once within 1e-9";

    // Level per millisecond never jumps: at most a few percent from one millisecond to the next.
    const size_t ms = (size_t)(fs48 / 1000.0);
    double previous = dsptest::peak(out, switchAt - 3 * ms, switchAt - 2 * ms);
    for (size_t start = switchAt - 2 * ms; start + 3 * ms < switchAt + 200 * ms; start += ms)
    {
        // A 440 Hz period is longer than a millisecond, so compare peaks over 3 ms windows.
        const double current = dsptest::peak(out, start, start + 3 * ms);
        EXPECT_NEAR(current / previous, 1.0, 0.12) << "at " << (start - switchAt) / ms << " ms";
        previous = current;
    }
    EXPECT_LT(dsptest::peak(out, n - 10 * ms, n), 0.6 * dsptest::peak(out, switchAt - 10 * ms, switchAt))
        << "SQUASH turns a loud repeat down";
}

TEST(TapeEcho, SquashPreparedIsFullyActiveFromTheFirstSample)
{
    auto engine = makeEngine(fs48, 0.05, 0.0, 1.0);
    engine.squishMode = 3;
    warbler::prepareTapeEcho(engine, fs48);
    // Preparation selects the gain law at once but leaves its envelope at zero, so level detection
    // still starts from silence.
    EXPECT_EQ(engine.squish.weights[2], 1.0);
    EXPECT_EQ(engine.squish.weights[0], 0.0);
    EXPECT_EQ(engine.squish.envelopes[2], 0.0);
}

TEST(TapeEcho, ToneRefreshFollowsTheDelayTimeAt48k)
{
    struct Case
    {
        double delay;
        double cutoff;
        double bump;
        double wow;
        double drive;
    };
    // The tone settings follow a normalised time (delay - 0.08) / 0.72. At 0.3 s it is about
    // 0.306, giving a cutoff near 13534 Hz, a bump near 72.9 Hz and a drive near 0.537.
    const double tn300 = 0.22 / 0.72;
    // At 0.05 s the normalised time is held at 0, so the row equals the one for 0.08 s. Beyond 0.8
    // s the cutoff and the bump keep falling, while wow and drive stay where they were.
    const Case cases[] = {
        { 0.05, 16000.0, 95.0, 0.65, 0.5 },
        { 0.08, 16000.0, 95.0, 0.65, 0.5 },
        { 0.3, 16000.0 - 6000.0 * std::pow(tn300, 0.75), 95.0 - 40.0 * std::sqrt(tn300), 0.65 + 0.7 * tn300,
          0.5 + 0.12 * tn300 },
        { 0.8, 10000.0, 55.0, 1.35, 0.62 },
        { 3.0, 8000.0, 45.0, 1.35, 0.62 },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine(fs48, c.delay);
        EXPECT_NEAR(engine.toneCutoff, c.cutoff, 1e-9) << c.delay;
        EXPECT_NEAR(engine.bumpFrequency, c.bump, 1e-9) << c.delay;
        EXPECT_NEAR(engine.wowDepth, c.wow, 1e-12) << c.delay;
        EXPECT_NEAR(engine.burnDrive, c.drive, 1e-12) << c.delay;
        // One-pole low-pass coefficient: 16 kHz at 48 kHz gives 1 - e^-2.094, about 0.877.
        EXPECT_NEAR(engine.toneCoefficient, 1.0 - std::exp(-2.0 * M_PI * c.cutoff / fs48), 1e-12);
    }
    EXPECT_NEAR(makeEngine(fs48, 0.3).toneCutoff, 13500.0, 100.0);
    EXPECT_NEAR(makeEngine(fs48, 0.3).bumpFrequency, 72.9, 0.05);

    // At 8 kHz the tone low-pass is held below 0.45 fs.
    EXPECT_EQ(makeEngine(8000.0, 0.05).toneCutoff, 0.45 * 8000.0);
}

TEST(TapeEcho, HeadBumpIsAGentlePeakAtTheBumpFrequency)
{
    const auto engine = makeEngine(fs48, 0.3);
    // Evaluates the filter's transfer function on the unit circle. The denominator starts at 1 and
    // adds bumpA1 and bumpA2, so the coefficients are expected to be normalised and to be
    // subtracted in the recursion.
    auto magnitudeDb = [&](double hz)
    {
        const double w = 2.0 * M_PI * hz / fs48;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
        const auto h =
            (engine.bumpB0 + engine.bumpB1 * z1 + engine.bumpB2 * z2) / (1.0 + engine.bumpA1 * z1 + engine.bumpA2 * z2);
        return 20.0 * std::log10(std::abs(h));
    };
    EXPECT_NEAR(magnitudeDb(engine.bumpFrequency), 0.85, 1e-6);
    EXPECT_NEAR(magnitudeDb(5000.0), 0.0, 0.01);
}

TEST(TapeEchoPreparation, LineLengthsFollowTheClampedRate)
{
    struct Case
    {
        double hostRate;
        double engineRate;
    };
    // Rates are held between 8 kHz and 384 kHz. NaN and infinity both fall to the lower end, so
    // infinity does not select the maximum and with it the largest lines.
    const Case cases[] = { { 44100.0, 44100.0 },
                           { 48000.0, 48000.0 },
                           { 0.0, 8000.0 },
                           { -44100.0, 8000.0 },
                           { std::numeric_limits<double>::quiet_NaN(), 8000.0 },
                           { std::numeric_limits<double>::infinity(), 8000.0 },
                           { 1.0e6, 384000.0 } };
    for (const auto& c : cases)
    {
        warbler::TapeEcho engine;
        warbler::prepareTapeEcho(engine, c.hostRate);
        EXPECT_EQ(engine.sampleRate, c.engineRate) << c.hostRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(engine.mainLines[(size_t)ch].size(), (size_t)std::ceil(c.engineRate * 6.0));
            EXPECT_EQ(engine.feedbackLines[(size_t)ch].size(), (size_t)std::ceil(c.engineRate * 3.02) + 4);
        }
        const auto y = engine.process(0.5f, 0.5f);
        EXPECT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
    }
    warbler::TapeEcho engine;
    warbler::prepareTapeEcho(engine, 44100.0);
    EXPECT_EQ(engine.mainLines[0].size(), 264600u);
    EXPECT_EQ(engine.feedbackLines[0].size(), 133186u);
    // Preparation resets the noise seed, which makes the drift repeatable from run to run.
    EXPECT_EQ(engine.noiseState, 1413566533u);
}

TEST(TapeEchoPreparation, SnapsControlsSoPlaybackStartsWithoutRamps)
{
    warbler::TapeEcho engine;
    engine.delayTarget = 0.42;
    engine.echoTarget = 0.5;
    engine.mixTarget = 0.7;
    engine.memoryTarget = 0.3;
    engine.pingPongTarget = 1.0;
    engine.burnTarget = 0.8;
    engine.widthTarget = 0.9;
    warbler::prepareTapeEcho(engine, fs48);
    // A single sample is processed before the checks, so a control that still had to ramp would be
    // caught short of its target.
    engine.process(0.0f, 0.0f);
    EXPECT_EQ(engine.echoCurrent, 0.5);
    EXPECT_EQ(engine.mixCurrent, 0.7);
    EXPECT_EQ(engine.memoryCurrent, 0.3);
    EXPECT_EQ(engine.pingPongCurrent, 1.0);
    EXPECT_EQ(engine.burnCurrent, 0.8);
    EXPECT_EQ(engine.widthCurrent, 0.9);
    EXPECT_EQ(engine.delayCurrent, 0.42);
    EXPECT_EQ(engine.fadePosition, 1.0);
    // The enhancer amount covers only the upper half of the width range: (0.9 - 0.5) * 2 = 0.8.
    EXPECT_FLOAT_EQ(engine.widthEnhancer.amount, 0.8f);
}

TEST(TapeEcho, WidthAtFiftyPercentLeavesTheEnhancerAloneAndZeroMakesTheRepeatsMono)
{
    auto neutral = makeEngine(fs48, 0.05, 0.5, 1.0);
    // Same engine with the enhancer state scrambled: at exactly 50 % it must not matter.
    auto scrambled = makeEngine(fs48, 0.05, 0.5, 1.0);
    // These values would be plainly audible if the enhancer ran, so matching bits show that it is
    // bypassed at the default width.
    scrambled.widthEnhancer.amount = 0.7f;
    scrambled.widthEnhancer.correlation = -1.0f;
    scrambled.widthEnhancer.safety = 0.3f;
    scrambled.widthEnhancer.ring1.fill(5.0f);
    scrambled.widthEnhancer.allpassStates.fill(-2.0f);
    auto mono = makeEngine(fs48, 0.05, 0.5, 1.0);
    mono.widthTarget = 0.0;
    warbler::prepareTapeEcho(mono, fs48);
    auto wide = makeEngine(fs48, 0.05, 0.5, 1.0);
    wide.widthTarget = 1.0;
    warbler::prepareTapeEcho(wide, fs48);

    const auto l = dsptest::noise(20000, 0.3f, 7u);
    const auto r = dsptest::noise(20000, 0.3f, 8u);
    const auto tone = dsptest::sine(20000, 700.0, fs48, 0.3f);
    double wideSide = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        const auto n = neutral.process(l[i], r[i]);
        const auto s = scrambled.process(l[i], r[i]);
        ASSERT_TRUE(sameBits(n.left, s.left) && sameBits(n.right, s.right)) << i;
        const auto m = mono.process(l[i], r[i]);
        // Zero width must give identical channels even though the two inputs are unrelated noise.
        ASSERT_EQ(m.left, m.right) << i;
        // This engine gets the same tone on both sides, so any difference between its outputs was
        // created by the enhancer.
        const auto w = wide.process(tone[i], tone[i]);
        wideSide = std::max(wideSide, (double)std::abs(w.left - w.right));
    }
    // Running the enhancer would have moved this phase away from its prepared value.
    EXPECT_EQ(neutral.widthEnhancer.microDelayPhase, 0.0f) << "the enhancer never ran";
    EXPECT_EQ(neutral.widthEnhancer.safety, 1.0f);
    EXPECT_GT(wideSide, 1e-3) << "a mono repeat at full width gains a synthetic side";
}

TEST(TapeEcho, DriftDrawsFromTheSeededXorshiftEveryHoldPeriod)
{
    auto engine = makeEngine(fs48, 0.3);
    std::uint32_t x = 1413566533u;
    // An independent copy of the generator, started from the prepared seed. Each 32-bit draw is
    // scaled so that the largest, 4294967295, maps to +1.
    auto nextTarget = [&x]
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return 2.0 * (double)x / 4294967295.0 - 1.0;
    };

    engine.process(0.0f, 0.0f);
    // This is 35040 samples. The draw loads the countdown, the next 35040 calls keep the target,
    // and the one after that draws again, so targets are 35041 samples apart.
    const int hold = (int)(0.73 * fs48);
    EXPECT_EQ(engine.driftTarget, nextTarget()) << "the first sample after preparation draws a target";
    EXPECT_EQ(engine.driftCountdown, hold);

    const double first = engine.driftTarget;
    for (int i = 0; i < hold; ++i)
        engine.process(0.0f, 0.0f);
    EXPECT_EQ(engine.driftTarget, first);
    engine.process(0.0f, 0.0f);
    EXPECT_EQ(engine.driftTarget, nextTarget());
}

TEST(TapeEcho, ToneAndFilterCoefficientsRefreshEveryThirtyTwoSamples)
{
    auto engine = makeEngine(fs48, 0.1);
    engine.delayTarget = 0.7; // free mode: the delay glides, the tone follows only on refresh samples
    engine.hpFrequency = 500.0;
    engine.hpLogFrequency = std::log(500.0);

    engine.process(0.0f, 0.0f); // sample 0 refreshes
    const double cutoff = engine.toneCutoff;
    const double gain = engine.hpGain;
    // A new engine still has the cutoff for 0.1 s, so a difference proves that the first processed
    // sample recomputed it.
    EXPECT_NE(cutoff, makeEngine(fs48, 0.1).toneCutoff);
    // The delay and the filter frequency keep moving during these 31 samples, yet the derived
    // values must stay exactly as they were.
    for (int i = 1; i < 32; ++i)
    {
        engine.process(0.0f, 0.0f);
        ASSERT_EQ(engine.toneCutoff, cutoff) << i;
        ASSERT_EQ(engine.hpGain, gain) << i;
    }
    engine.process(0.0f, 0.0f); // sample 32
    // The longer delay lowers the cutoff, and the high-pass gain has moved up.
    EXPECT_LT(engine.toneCutoff, cutoff);
    EXPECT_GT(engine.hpGain, gain);
}

TEST(TapeEcho, OutputSoftClipHoldsFullRepeatsBelowNinetyFivePercent)
{
    // Fully wet, so the output is the clipped wet signal alone; a loud tone keeps the loop saturated.
    auto engine = makeEngine(fs48, 0.12, 1.0, 1.0);
    const auto loud = dsptest::sine((size_t)(fs48 * 4.0), 200.0, fs48, 0.95f);
    double largest = 0.0;
    for (float x : loud)
    {
        // Feeding the right channel the inverted tone works both polarities of the clip at the
        // same moment.
        const auto y = engine.process(x, -x);
        largest = std::max({ largest, (double)std::abs(y.left), (double)std::abs(y.right) });
    }
    EXPECT_LT(largest, 0.95);
    EXPECT_GT(largest, 0.85) << "the clip only acts above 0.85";
}

// The vector kernels band-pass MEMORY's ghosts a batch of frames ahead and take their tanh only once MEMORY is
// heard. Six seconds after a burst its ghost returns; MEMORY raised in the middle of a batch must be heard as the
// scalar kernel hears it.
TEST(TapeEcho, VectorKernelsHearMemorysGhostsAsTheScalarKernelDoes)
{
    constexpr double fs = 8000.0; // the lowest rate keeps six seconds short
    const auto total = (size_t)(6.5 * fs);
    // Sample 48003 is three past a multiple of eight. It also comes before the first ghost: the
    // burst is repeated after 0.2 s and returns six seconds later, at about 6.2 s.
    const size_t memoryRaisedAt = (size_t)(6.0 * fs) + 3;
    const auto burst = dsptest::noise((size_t)(0.5 * fs), 0.6f, 21u);

    auto renderWith = [&](warbler::KernelRequest request, bool raiseMemory)
    {
        warbler::TapeEcho engine;
        engine.delayTarget = 0.2;
        engine.echoTarget = 0.5;
        engine.mixTarget = 1.0;
        warbler::prepareTapeEcho(engine, fs, request);
        std::vector<float> out;
        for (size_t i = 0; i < total; ++i)
        {
            // Memory is raised without preparing again, so each kernel also has to ramp the
            // control in the same way.
            if (raiseMemory && i == memoryRaisedAt)
                engine.memoryTarget = 1.0;
            const float x = i < burst.size() ? burst[i] : 0.0f;
            const auto y = engine.process(x, 0.5f * x);
            // The output is interleaved, left then right, so the comparisons below cover both
            // channels in one pass.
            out.insert(out.end(), { y.left, y.right });
        }
        // The kernel actually chosen is returned with the audio, because a request may end up on
        // the scalar one.
        return std::make_pair(out, engine.kernel);
    };

    const auto [scalar, scalarKernel] = renderWith(warbler::KernelRequest::scalar, true);
    ASSERT_EQ(scalarKernel, warbler::Kernel::scalar);
    // The same render with memory left off. Subtracting it removes the ordinary repeats and leaves
    // the ghosts, which must be loud enough for the kernel comparison to mean anything.
    const auto [unheard, unheardKernel] = renderWith(warbler::KernelRequest::scalar, false);
    double ghostLevel = 0.0;
    for (size_t i = 0; i < scalar.size(); ++i)
        ghostLevel = std::max(ghostLevel, (double)std::abs(scalar[i] - unheard[i]));
    EXPECT_GT(ghostLevel, 1e-3) << "the ghosts are heard";

    for (const auto request : { warbler::KernelRequest::avx2OrScalar, warbler::KernelRequest::fastest })
    {
        const auto [vector, kernel] = renderWith(request, true);
        // A request that fell back to scalar would only compare the scalar render with itself.
        if (kernel == warbler::Kernel::scalar)
            continue;
        double worst = 0.0;
        for (size_t i = 0; i < scalar.size(); ++i)
            worst = std::max(worst, (double)std::abs(vector[i] - scalar[i]));
        // The limit is four orders of magnitude below the ghost level required above, so a ghost
        // that was missing, late or ramped differently would exceed it.
        EXPECT_LE(worst, 1e-7) << (kernel == warbler::Kernel::avx2 ? "AVX2" : "AVX-512");
    }
}
