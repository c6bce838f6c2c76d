// Levels and smoothing held to their formulas: the gain of each repeat from REPEATS, the DRY / WET balance, and the
// time constant of every smoothed control.
#include "EngineTestHelpers.h"
#include "FormulaReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double toneHz = 1000.0;

// A fully engaged engine of the given settings, fed a burst of a 1 kHz sine on the left and its cosine on the
// right: every repeat has both, so the envelope of a repeat is sqrt(left^2 + right^2) at every sample, whatever its
// phase and however the wow shifts it.
struct BurstRun
{
    std::vector<double> envelope;
    std::vector<float> left;
    std::vector<float> inputLeft;
};

constexpr double burstSeconds = 0.08;
constexpr double burstLevel = 1e-3; // small: the clean saturator and the loop limiter are linear to 1e-5

BurstRun runBurst(warbler::TapeEcho& engine, double seconds)
{
    const auto samples = (size_t)(seconds * fs);
    const auto burst = (size_t)(burstSeconds * fs);
    const double w = 2.0 * formula::pi * toneHz / fs;
    BurstRun run;
    run.envelope.resize(samples);
    run.left.resize(samples);
    run.inputLeft.resize(samples);
    for (size_t n = 0; n < samples; ++n)
    {
        const bool on = n < burst;
        const auto l = on ? (float)(burstLevel * std::sin(w * (double)n)) : 0.0f;
        const auto r = on ? (float)(burstLevel * std::cos(w * (double)n)) : 0.0f;
        const auto y = engine.process(l, r);
        run.envelope[n] = std::hypot((double)y.left, (double)y.right);
        run.left[n] = y.left;
        run.inputLeft[n] = l;
    }
    return run;
}

// The mean envelope of repeat k (1 = the first) over the middle of its burst, once the filters' onset has died away.
double repeatLevel(const BurstRun& run, double delay, int k)
{
    const auto from = (size_t)((k * delay + 0.045) * fs);
    const auto to = (size_t)((k * delay + 0.075) * fs);
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += run.envelope.at(n);
    return sum / (double)(to - from);
}
} // namespace

// Each pass round the loop multiplies a repeat by the loop gain g(REPEATS) and by the feedback path's response, in
// which the clean saturator's small-signal gain is 1. Above 95 % the loop gain exceeds 1 and the repeats grow.
// The wow changes the tape speed a little (by up to 3e-4 at 200 ms), and with it the frequency a repeat meets the
// filters at; the FILTER corners here are far enough from the tone for that to stay below the tolerance.
TEST(FormulaLevels, EachRepeatIsTheLastTimesTheLoopGainAndTheFeedbackPath)
{
    struct Case
    {
        double echo;
        double highPass;
        double lowPass;
    };
    const Case cases[] = {
        { 0.2, 20.0, 20000.0 },
        { 0.5, 20.0, 20000.0 },
        { 0.8, 20.0, 20000.0 },
        { 0.85, 20.0, 20000.0 },
        { 0.95, 20.0, 20000.0 },
        { 0.97, 20.0, 20000.0 },
        // Just past each corner of the loop gain's curve.
        { 0.805, 20.0, 20000.0 },
        { 0.955, 20.0, 20000.0 },
        { 1.0, 20.0, 20000.0 },
        { 0.7, 150.0, 20000.0 },
        { 0.9, 20.0, 10000.0 },
    };
    const double delay = 0.2;
    for (const auto& c : cases)
    {
        warbler::TapeEcho engine;
        engine.delayTarget = delay;
        engine.echoTarget = c.echo;
        engine.mixTarget = 1.0;
        engine.hpFrequency = c.highPass;
        engine.lpFrequency = c.lowPass;
        engine.hpLogFrequency = std::log(c.highPass);
        engine.lpLogFrequency = std::log(c.lowPass);
        warbler::prepareTapeEcho(engine, fs);
        const auto run = runBurst(engine, 5.0 * delay + 0.1);

        const double first =
            burstLevel * std::abs(formula::outputPathResponse(delay, c.highPass, c.lowPass, toneHz, fs));
        EXPECT_NEAR(repeatLevel(run, delay, 1), first, 2e-5 * first) << "first repeat, REPEATS " << c.echo;

        const double perPass = formula::loopGain(c.echo) *
                               std::abs(formula::feedbackPathResponse(delay, c.highPass, c.lowPass, toneHz, fs));
        for (int k = 1; k < 5; ++k)
        {
            const double ratio = repeatLevel(run, delay, k + 1) / repeatLevel(run, delay, k);
            EXPECT_NEAR(ratio, perPass, 3e-5) << "repeat " << k + 1 << " over " << k << ", REPEATS " << c.echo
                                              << ", filter " << c.highPass << ".." << c.lowPass;
        }
    }
}

// Above unity loop gain the loop limits what it feeds back: y = g f / sqrt(1 + 16 k f^2), k = max(g^2 - 0.999^2, 0),
// then the clean saturator. With the feedback lines holding one constant level f, every feedback read returns f for
// the first delay period, so the output path is fed the constant clean(y(f)); being linear after the saturator, it
// turns that into the same step response at any level. Two engines that differ only in f therefore give outputs in
// the exact ratio of their clean(y(f)).
TEST(FormulaLevels, LoopLimiterAndCleanSaturatorSetTheLevelFedBack)
{
    const double delay = 0.3;
    const double drive = formula::toneFor(delay).drive;
    auto fedBack = [drive](double echo, double f)
    {
        const double g = formula::loopGain(echo);
        const double k = std::max(g * g - 0.998001, 0.0);
        const double y = g * f / std::sqrt(1.0 + 16.0 * k * f * f);
        return std::tanh(y * drive) / drive;
    };
    auto wetOutput = [delay](double echo, double level)
    {
        warbler::TapeEcho engine;
        engine.delayTarget = delay;
        engine.echoTarget = echo;
        engine.mixTarget = 1.0;
        warbler::prepareTapeEcho(engine, fs);
        for (auto& line : engine.feedbackLines)
            std::fill(line.begin(), line.end(), level);
        std::vector<double> out((size_t)((delay + 0.01) * fs));
        for (auto& y : out)
            y = engine.process(0.0f, 0.0f).left;
        return out;
    };

    const double quiet = 1e-4; // the reference: the limiter and the tanh are linear to 1e-8 there
    // Levels that keep the repeat below the output soft clip's 0.85 (it joins in above 95 % REPEATS); only the
    // limiter lets the loudest through.
    struct Case
    {
        double echo;
        double level;
    };
    const Case cases[] = { { 0.5, 0.2 },  { 0.5, 1.5 }, { 0.96, 0.2 }, { 0.96, 0.6 }, { 0.99, 0.6 },
                           { 0.99, 1.5 }, { 1.0, 0.2 }, { 1.0, 0.6 },  { 1.0, 1.5 },  { 1.0, 3.0 } };
    for (const auto& c : cases)
    {
        const auto reference = wetOutput(c.echo, quiet);
        const auto loud = wetOutput(c.echo, c.level);
        const double expected = fedBack(c.echo, c.level) / fedBack(c.echo, quiet);
        // The repeat starts after one delay; its first few milliseconds are well above float resolution.
        const auto from = (size_t)(delay * fs * 1.002) + 8;
        double worst = 0.0;
        for (size_t n = from; n < from + 200; ++n)
            worst = std::max(worst, std::abs(loud[n] / reference[n] / expected - 1.0));
        EXPECT_LT(worst, 1e-5) << "REPEATS " << c.echo << ", fed-back level " << c.level;
    }
}

// DRY / WET: out = (1 - mix) in + mix wet. While the first repeat is still on its way the output is the dry part
// alone; the first repeat is the wet part alone.
TEST(FormulaLevels, DryAndWetLevelsFollowTheMix)
{
    const double delay = 0.15;
    for (const double mix : { 0.1, 0.3, 0.5, 0.85, 1.0 })
    {
        warbler::TapeEcho engine;
        engine.delayTarget = delay;
        engine.mixTarget = mix;
        warbler::prepareTapeEcho(engine, fs);
        const auto run = runBurst(engine, delay + 0.1);

        double worstDry = 0.0;
        for (size_t n = 0; n < (size_t)(0.9 * delay * fs); ++n)
            worstDry = std::max(worstDry, std::abs((double)run.left[n] - (1.0 - mix) * (double)run.inputLeft[n]));
        EXPECT_LT(worstDry, 1e-10) << "dry part at mix " << mix;

        const double wet = mix * burstLevel * std::abs(formula::outputPathResponse(delay, 20.0, 20000.0, toneHz, fs));
        EXPECT_NEAR(repeatLevel(run, delay, 1), wet, 2e-5 * wet) << "wet part at mix " << mix;
    }
}

// Every smoothed control moves toward a new target as a one-pole with its own time constant: after n samples it
// has covered 1 - exp(-n / (tau fs)) of the way.
TEST(FormulaLevels, EachSmoothedControlMovesWithItsTimeConstant)
{
    struct Control
    {
        std::string name;
        double tau;
        double from;
        double to;
        std::function<void(warbler::TapeEcho&)> setStart;
        std::function<void(warbler::TapeEcho&)> setTarget;
        std::function<double(const warbler::TapeEcho&)> current;
    };
    using E = warbler::TapeEcho;
    auto setHighPass = [](E& e, double hz)
    {
        e.hpFrequency = hz;
        e.hpLogFrequency = std::log(hz);
    };
    auto setLowPass = [](E& e, double hz)
    {
        e.lpFrequency = hz;
        e.lpLogFrequency = std::log(hz);
    };
    const std::vector<Control> controls = {
        { "REPEATS", 0.04, 0.1, 0.9, [](E& e) { e.echoTarget = 0.1; }, [](E& e) { e.echoTarget = 0.9; },
          [](const E& e) { return e.echoCurrent; } },
        { "DRY / WET", 0.04, 0.3, 0.9, [](E& e) { e.mixTarget = 0.3; }, [](E& e) { e.mixTarget = 0.9; },
          [](const E& e) { return e.mixCurrent; } },
        { "MEMORY", 0.04, 0.0, 1.0, [](E& e) { e.memoryTarget = 0.0; }, [](E& e) { e.memoryTarget = 1.0; },
          [](const E& e) { return e.memoryCurrent; } },
        { "PING PONG", 0.04, 1.0, 0.0, [](E& e) { e.pingPongTarget = 1.0; }, [](E& e) { e.pingPongTarget = 0.0; },
          [](const E& e) { return e.pingPongCurrent; } },
        { "BURN", 0.04, 0.0, 0.7, [](E& e) { e.burnTarget = 0.0; }, [](E& e) { e.burnTarget = 0.7; },
          [](const E& e) { return e.burnCurrent; } },
        { "TIME (free glide)", 0.04, 0.3, 0.5, [](E& e) { e.delayTarget = 0.3; }, [](E& e) { e.delayTarget = 0.5; },
          [](const E& e) { return e.delayCurrent; } },
        { "WIDTH", 0.03, 0.5, 0.0, [](E& e) { e.widthTarget = 0.5; }, [](E& e) { e.widthTarget = 0.0; },
          [](const E& e) { return e.widthCurrent; } },
        { "high-pass corner (ln Hz)", 0.025, std::log(100.0), std::log(900.0),
          [setHighPass](E& e) { setHighPass(e, 100.0); }, [setHighPass](E& e) { setHighPass(e, 900.0); },
          [](const E& e) { return e.hpLogCurrent; } },
        { "low-pass corner (ln Hz)", 0.025, std::log(8000.0), std::log(1200.0),
          [setLowPass](E& e) { setLowPass(e, 8000.0); }, [setLowPass](E& e) { setLowPass(e, 1200.0); },
          [](const E& e) { return e.lpLogCurrent; } },
        { "high-pass fade-in", 0.025, 0.0, 1.0, [setHighPass](E& e) { setHighPass(e, 20.0); },
          [setHighPass](E& e) { setHighPass(e, 300.0); }, [](const E& e) { return e.hpAmount; } },
        { "low-pass fade-out", 0.025, 1.0, 0.0, [setLowPass](E& e) { setLowPass(e, 5000.0); },
          [setLowPass](E& e) { setLowPass(e, 20000.0); }, [](const E& e) { return e.lpAmount; } },
        { "SQUISH mode weight", 0.025, 0.0, 1.0, [](E& e) { e.squishMode = 0; }, [](E& e) { e.squishMode = 2; },
          [](const E& e) { return e.squish.weights[1]; } },
        { "Jump Vol (glide depth)", 0.025, 1.0, 0.3, [](E& e) { e.glideDepth = 1.0; }, [](E& e) { e.glideDepth = 0.3; },
          [](const E& e) { return e.glide.depth; } },
        { "SQUISH mode weight (leaving)", 0.025, 1.0, 0.0, [](E& e) { e.squishMode = 3; },
          [](E& e) { e.squishMode = 1; }, [](const E& e) { return e.squish.weights[2]; } },
    };

    for (const double rate : { 44100.0, 96000.0 })
        for (const auto& c : controls)
        {
            warbler::TapeEcho engine;
            engine.mixTarget = 1.0;
            c.setStart(engine);
            warbler::prepareTapeEcho(engine, rate);
            ASSERT_NEAR(c.current(engine), c.from, 1e-12) << c.name;
            c.setTarget(engine);

            const auto tauSamples = c.tau * rate;
            size_t done = 0;
            for (const double at : { 1.0, 0.5 * tauSamples, tauSamples, 3.0 * tauSamples })
            {
                for (; done < (size_t)at; ++done)
                    engine.process(0.0f, 0.0f);
                const double expected = formula::smoothedAfter(c.from, c.to, c.tau, rate, (double)done);
                EXPECT_NEAR(c.current(engine), expected, 1e-9 * std::abs(c.to - c.from))
                    << c.name << " after " << done << " samples at " << rate << " Hz";
            }
        }
}

// DRY / WET heard at the output: before the first repeat the output is (1 - mix) times the input, and mix moves
// with its 40 ms time constant.
TEST(FormulaLevels, DryWetChangeIsHeardWithItsTimeConstant)
{
    warbler::TapeEcho engine;
    engine.delayTarget = 0.5;
    engine.mixTarget = 0.2;
    warbler::prepareTapeEcho(engine, fs);
    engine.mixTarget = 0.7;
    const auto samples = (size_t)(0.45 * fs);
    double worst = 0.0;
    for (size_t n = 0; n < samples; ++n)
    {
        const auto y = engine.process(0.5f, -0.25f);
        const double mix = formula::smoothedAfter(0.2, 0.7, 0.04, fs, (double)(n + 1));
        worst = std::max(worst, std::abs((double)y.left - (1.0 - mix) * 0.5));
        worst = std::max(worst, std::abs((double)y.right - (1.0 - mix) * -0.25));
    }
    EXPECT_LT(worst, 1e-7);
}
