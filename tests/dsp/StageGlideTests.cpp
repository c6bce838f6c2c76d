// The six glide curves as pitch against time. The expected bends are worked out here from the curve breakpoints,
// the emphasis, the end fade and the closing correction, with arithmetic of the test's own, and compared with what
// the generator and the engine actually play.
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double fs48 = 48000.0;
constexpr int steps = 2048;
constexpr double emphasis = 1.35;
constexpr double endFade = 0.04;

// A curve as breakpoints (position, cents); between the first two, the next two and so on the cents follow a
// smoothstep, between one pair's end and the next pair's start they hold.
struct Breakpoint
{
    double position;
    double cents;
};
using Curve = std::vector<Breakpoint>;

const std::array<Curve, 6> curves = { {
    { { 0.62, 0.0 }, { 0.92, -38.0 } },
    { { 0.35, 0.0 }, { 0.55, -38.0 }, { 0.72, -38.0 }, { 0.94, -9.0 } },
    { { 0.22, 0.0 }, { 0.38, -38.0 }, { 0.62, -38.0 }, { 0.76, -9.0 }, { 0.86, -9.0 }, { 0.98, -47.0 } },
    { { 0.62, 0.0 }, { 0.92, 38.0 } },
    { { 0.35, 0.0 }, { 0.55, 38.0 }, { 0.72, 38.0 }, { 0.94, -2.0 } },
    { { 0.22, 0.0 }, { 0.38, 38.0 }, { 0.62, 38.0 }, { 0.76, 9.0 }, { 0.86, 9.0 }, { 0.98, 47.0 } },
} };

double ease(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

double curveCents(int mode, double p)
{
    const Curve& curve = curves[(size_t)mode - 1];
    for (size_t s = 0; s + 1 < curve.size(); s += 2)
    {
        const Breakpoint a = curve[s], b = curve[s + 1];
        if (p <= a.position)
            return a.cents;
        if (p < b.position)
            return a.cents + (b.cents - a.cents) * ease((p - a.position) / (b.position - a.position));
    }
    return curve.back().cents;
}

// Read-delay growth per period at position p before the closing correction: 1 - speed, the speed being the pitch
// ratio of the emphasised curve, faded back to unity over the last 4 % of the period.
double uncorrectedRate(int mode, double p)
{
    const double fade = std::min(std::max((1.0 - p) / endFade, 0.0), 1.0);
    return 1.0 - std::pow(2.0, curveCents(mode, p) * emphasis * ease(fade) / 1200.0);
}

double closingShape(double x)
{
    return x * x * x * (10.0 - 15.0 * x + 6.0 * x * x);
}

// The integral of the rate over one period, stepped as the formulas step it (trapezoids of 1/2048, the rate before
// the first step taken as 0); table[j] is its value after j steps, before the closing correction.
std::array<double, steps + 1> integratedRate(int mode)
{
    std::array<double, steps + 1> integral {};
    double previousRate = 0.0;
    for (int j = 1; j <= steps; ++j)
    {
        const double rate = uncorrectedRate(mode, j / (double)steps);
        integral[(size_t)j] = integral[(size_t)j - 1] + (previousRate + rate) / (2.0 * steps);
        previousRate = rate;
    }
    return integral;
}

// The table as the formulas define it: the integral minus its residual E spread by the quintic, so it ends at 0.
std::array<double, steps + 1> expectedTable(int mode)
{
    auto table = integratedRate(mode);
    const double residual = table[steps];
    for (int j = 1; j <= steps; ++j)
        table[(size_t)j] -= residual * closingShape(j / (double)steps);
    table[steps] = 0.0;
    return table;
}

double tableAt(const std::array<double, steps + 1>& table, double phase)
{
    const double x = steps * phase;
    const int i = std::min((int)x, steps - 1);
    return table[(size_t)i] + (table[(size_t)i + 1] - table[(size_t)i]) * (x - i);
}

double centsOfSpeed(double speed)
{
    return 1200.0 * std::log2(speed);
}

const char* modeName(int mode)
{
    static const char* names[] = { "", "down", "down2", "down3", "up", "up2", "up3" };
    return names[mode];
}
} // namespace

// The pitch of each curve against time: inside table step j (1/2048 of the period) the read delay grows by
// depth·((rate_j + rate_j+1)/2 - E·(S((j+1)/2048) - S(j/2048))·2048) samples per sample, which plays the repeat at
// 1200·log2(1 - that) cents. The rate is the emphasised curve (cents × 1.35) faded over the last 4 %; E is the
// residual of its integral that the quintic S removes. That correction is large: a down curve plays its head up to
// about 20 cents sharp (mode 1 at 30 % of the period: +14 cents) and its -51.3 cent hold at about -50 cents, since the
// read offset has to come back to zero by the end of every period.
TEST(StageGlide, EachCurvePlaysItsEmphasisedCentsScaledByDepth)
{
    warbler::PitchGlide glide;
    constexpr double period = 12000.0; // 0.25 s at 48 kHz

    // Holds, slide middles and the end fade of every curve.
    const std::array<std::vector<double>, 6> moments = { {
        { 0.30, 0.77, 0.94, 0.98 },
        { 0.20, 0.45, 0.63, 0.83, 0.95 },
        { 0.10, 0.30, 0.50, 0.69, 0.81, 0.92, 0.985 },
        { 0.30, 0.77, 0.94, 0.98 },
        { 0.20, 0.45, 0.63, 0.83, 0.95 },
        { 0.10, 0.30, 0.50, 0.69, 0.81, 0.92, 0.985 },
    } };

    for (double depth : { 1.0, 0.5, 0.2 })
        for (int mode = 1; mode <= 6; ++mode)
        {
            const auto table = expectedTable(mode);
            const double residual = integratedRate(mode)[steps];

            glide.prepare(fs48);
            // Three periods let the mode weight and the depth settle (to e^-30); the fourth is measured.
            std::vector<double> offsets;
            for (int n = 0; n < 4 * (int)period + 1; ++n)
            {
                const double offset = glide.nextOffset(0.5, period / fs48, mode, depth);
                if (n >= 3 * (int)period)
                    offsets.push_back(offset);
            }

            double worstOffset = 0.0;
            for (size_t n = 0; n < offsets.size(); ++n)
            {
                const double expected = period * depth * tableAt(table, std::fmod((double)n / period, 1.0));
                worstOffset = std::max(worstOffset, std::abs(offsets[n] - expected));
            }
            EXPECT_LT(worstOffset, 1e-8) << modeName(mode) << " at depth " << depth;

            for (double position : moments[(size_t)mode - 1])
            {
                // A sample whose step to the next stays inside one table step.
                auto n = (size_t)(position * period);
                const auto stepOf = [&](size_t k) { return (int)(steps * (double)k / period); };
                if (stepOf(n) != stepOf(n + 1))
                    ++n;
                const int j = stepOf(n);
                const double averageRate =
                    0.5 * (uncorrectedRate(mode, j / (double)steps) + uncorrectedRate(mode, (j + 1) / (double)steps));
                const double correction =
                    residual * (closingShape((j + 1) / (double)steps) - closingShape(j / (double)steps)) * steps;
                const double expected = centsOfSpeed(1.0 - depth * (averageRate - correction));
                const double heard = centsOfSpeed(1.0 - (offsets[n + 1] - offsets[n]));
                EXPECT_NEAR(heard, expected, 1e-4) << modeName(mode) << " at " << position << ", depth " << depth;
                // The same moment from the curve alone, without the table's stepping: within half a cent, the most
                // where the end fade turns fastest.
                const double p = ((double)n + 0.5) / period;
                const double quinticSlope = 30.0 * p * p * (1.0 - p) * (1.0 - p);
                EXPECT_NEAR(heard, centsOfSpeed(1.0 - depth * (uncorrectedRate(mode, p) - residual * quinticSlope)),
                            0.5)
                    << modeName(mode) << " at " << position;
            }
        }
}

// Through the whole engine: main lines holding a straight ramp turn every read offset into an exact level change,
// so the difference between a glided and an unglided engine is the offset the formulas give, with the mode weight
// and the Jump Vol depth gliding in over 25 ms from their prepared values.
TEST(StageGlide, EngineReadsTheMainLinesAtTheCurvesOffsetScaledByDepth)
{
    constexpr double delaySeconds = 2.0;
    constexpr double period = delaySeconds * fs48;
    constexpr double slope = 1e-4; // line level per sample
    const double c25 = 1.0 - std::exp(-1.0 / (0.025 * fs48));

    struct Case
    {
        int mode;
        double depth;
    };
    for (const Case c : { Case { 1, 1.0 }, Case { 3, 0.5 }, Case { 5, 0.25 }, Case { 6, 1.0 } })
    {
        auto make = [&](int mode)
        {
            auto engine = dsptest::makeEngine(fs48, delaySeconds, 0.0, 1.0);
            engine.glideMode = mode;
            engine.glideDepth = c.depth;
            const double length = (double)engine.mainLines[0].size();
            // Level 0.1 where the first read lands, rising along the line; reads stay inside the ramp for 1.9 s.
            for (auto& line : engine.mainLines)
                for (size_t i = 0; i < line.size(); ++i)
                    line[i] = 0.1 + slope * ((double)i - (length - period));
            return engine;
        };
        auto glided = make(c.mode);
        auto plain = make(0);
        const auto table = expectedTable(c.mode);

        double worst = 0.0;
        double largest = 0.0;
        for (int n = 0; n < (int)(1.9 * fs48); ++n)
        {
            const auto bent = glided.process(0.0f, 0.0f);
            const auto straight = plain.process(0.0f, 0.0f);
            const double offset = (straight.left - bent.left) / slope;
            const double settle = std::pow(1.0 - c25, n + 1);
            const double weight = 1.0 - settle;
            const double depth = c.depth + (1.0 - c.depth) * settle;
            const double expected = period * depth * weight * tableAt(table, n / period);
            // The line levels reach about 9, so float output resolves the offset to about 0.01 sample.
            worst = std::max(worst, std::abs(offset - expected));
            largest = std::max(largest, std::abs(expected));
            ASSERT_EQ(bent.left, bent.right);
        }
        EXPECT_GT(largest, 50.0) << "the bend reaches tens of samples";
        EXPECT_LT(worst, 0.05) << modeName(c.mode) << " at depth " << c.depth;
    }
}

// Changing the curve and the Jump Vol depth while a repeat plays: the mode weights and the depth move toward their
// new targets with 1 - exp(-1/(0.025 fs)) per sample, and the read offset follows its target at no more than 0.1
// sample per sample.
TEST(StageGlide, CurveAndDepthChangesGlideInOverTwentyFiveMillisecondsWithinTheSlewLimit)
{
    constexpr double period = 12000.0;
    const double c25 = 1.0 - std::exp(-1.0 / (0.025 * fs48));
    const std::array<std::array<double, steps + 1>, 2> tables = { expectedTable(1), expectedTable(4) };

    warbler::PitchGlide glide;
    glide.prepare(fs48);
    std::array<double, 2> weights {}; // modes 1 and 4
    double depth = 1.0, offset = 0.0;
    const int switchAt = (int)(3.7 * period); // in the deepest part of the down slide
    double worst = 0.0;
    int slewLimited = 0;
    for (int n = 0; n < 5 * (int)period; ++n)
    {
        const bool after = n >= switchAt;
        const int mode = after ? 4 : 1;
        const double depthTarget = after ? 0.5 : 1.0;
        const double heard = glide.nextOffset(0.5, period / fs48, mode, depthTarget);

        depth += (depthTarget - depth) * c25;
        weights[0] += ((after ? 0.0 : 1.0) - weights[0]) * c25;
        weights[1] += ((after ? 1.0 : 0.0) - weights[1]) * c25;
        const double phase = std::fmod((double)n / period, 1.0);
        const double target =
            period * depth * (weights[0] * tableAt(tables[0], phase) + weights[1] * tableAt(tables[1], phase));
        const double step = std::min(std::max(target - offset, -0.1), 0.1);
        slewLimited += after && std::abs(step) < std::abs(target - offset);
        offset += step;
        worst = std::max(worst, std::abs(heard - offset));
    }
    EXPECT_GT(slewLimited, 100) << "the change is fast enough to meet the slew limit";
    EXPECT_LT(worst, 1e-7);
}
