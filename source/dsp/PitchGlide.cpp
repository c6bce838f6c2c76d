#include "dsp/PitchGlide.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace warbler
{
namespace
{
struct CurveSegment
{
    double startPosition;
    double endPosition;
    double startCents;
    double endCents;
};

struct Curve
{
    int numSegments;
    CurveSegment segments[3];
};

// Each curve holds flat between its smoothstep segments; the segments join the neighbouring holds.
constexpr Curve curves[PitchGlide::numModes] = {
    { 1, { { 0.62, 0.92, 0.0, -38.0 } } },
    { 2, { { 0.35, 0.55, 0.0, -38.0 }, { 0.72, 0.94, -38.0, -9.0 } } },
    { 3, { { 0.22, 0.38, 0.0, -38.0 }, { 0.62, 0.76, -38.0, -9.0 }, { 0.86, 0.98, -9.0, -47.0 } } },
    { 1, { { 0.62, 0.92, 0.0, 38.0 } } },
    { 2, { { 0.35, 0.55, 0.0, 38.0 }, { 0.72, 0.94, 38.0, -2.0 } } },
    { 3, { { 0.22, 0.38, 0.0, 38.0 }, { 0.62, 0.76, 38.0, 9.0 }, { 0.86, 0.98, 9.0, 47.0 } } },
};

// Extra bend on top of the nominal curve so the slides stand out.
constexpr double emphasis = 1.35;
// The bend fades back to pitch over the last 4 % of the period.
constexpr double endFadeLength = 0.04;
constexpr double slewLimitSamples = 0.1;
constexpr double silenceThreshold = 0.00001;
constexpr double silenceSeconds = 0.005;
constexpr double smoothingSeconds = 0.025;

// Quintic ease with zero slope and curvature at both ends; spreads the closing correction over the period.
double closingShape(double x)
{
    return x * x * x * (10.0 - 15.0 * x + 6.0 * x * x);
}

void buildTable(int mode, PitchGlide::Table& table)
{
    constexpr int steps = PitchGlide::tableSteps;
    table[0] = 0.0;
    double previousRate = 0.0;

    for (int j = 0; j < steps; ++j)
    {
        const double p = (double)(j + 1) / (double)steps;
        const double fade = dsp::clamp((1.0 - p) / endFadeLength, 0.0, 1.0);
        const double cents = glideCurveCents(mode, std::min(p, 1.0));
        const double rate = 1.0 - std::exp2(cents * emphasis * dsp::smoothstep(fade) / 1200.0);
        table[(size_t)j + 1] = table[(size_t)j] + 0.5 * (previousRate + rate) / (double)steps;
        previousRate = rate;
    }

    // Remove the residual drift so the offset is back at zero at the end of every period.
    const double residual = table[steps];
    for (int m = 1; m <= steps; ++m)
        table[(size_t)m] -= residual * closingShape((double)m / (double)steps);
    table[steps] = 0.0;
}
} // namespace

double glideCurveCents(int mode, double p)
{
    if (mode < 1 || mode > PitchGlide::numModes)
        return 0.0;

    const Curve& curve = curves[mode - 1];
    double held = curve.segments[0].startCents;
    for (int s = 0; s < curve.numSegments; ++s)
    {
        const CurveSegment& segment = curve.segments[s];
        if (p <= segment.startPosition)
            return held;
        if (p < segment.endPosition)
        {
            const double span = segment.endPosition - segment.startPosition;
            return segment.startCents +
                   (segment.endCents - segment.startCents) * dsp::smoothstep((p - segment.startPosition) / span);
        }
        held = segment.endCents;
    }
    return held;
}

void buildGlideTables(std::vector<PitchGlide::Table>& tables)
{
    if (tables.size() != (size_t)PitchGlide::numTables)
        tables.assign((size_t)PitchGlide::numTables, PitchGlide::Table {});

    for (auto& table : tables)
        table.fill(0.0);

    for (int mode = 1; mode <= PitchGlide::numModes; ++mode)
        buildTable(mode, tables[(size_t)mode]);
}

void PitchGlide::prepare(double engineSampleRate)
{
    sampleRate = engineSampleRate;
    buildGlideTables(tables);
    coefficient25ms = dsp::timeCoefficient(smoothingSeconds, sampleRate);
    phase = 0.0;
    period = 0.0;
    offset = 0.0;
    silentSamples = 0;
    idle = true;
    weights.fill(0.0);
    depth = 1.0;
}

double PitchGlide::nextOffset(double peak, double delaySeconds, int mode, double depthTarget)
{
    const double c = coefficient25ms;

    const double targetDepth = std::isfinite(depthTarget) ? dsp::clamp(depthTarget, 0.0, 1.0) : 1.0;
    if (!dsp::exactlyEqual(depth, targetDepth))
        depth += (targetDepth - depth) * c;

    const double targetPeriod = std::max(1.0, delaySeconds * sampleRate);
    if (dsp::exactlyEqual(period, 0.0))
        period = targetPeriod;
    if (!dsp::exactlyEqual(period, targetPeriod))
        period += (targetPeriod - period) * c;

    for (int k = 1; k <= numModes; ++k)
    {
        // A weight at exactly 0 heading for 0 stays there; most are, so the update is left out for them.
        double& weight = weights[(size_t)k - 1];
        if (mode != k && dsp::exactlyEqual(weight, 0.0))
            continue;
        const double target = mode == k ? 1.0 : 0.0;
        weight += (target - weight) * c;
    }

    // Park after a short silence at the taps so the next repeat starts its bend at the beginning of the curve.
    if (peak <= silenceThreshold)
    {
        const int parkAfter = (int)(sampleRate * silenceSeconds);
        silentSamples = std::min(silentSamples + 1, parkAfter + 1);
        if (silentSamples >= std::max(parkAfter, 1))
        {
            phase = 0.0;
            idle = true;
            offset = 0.0;
            return 0.0;
        }
        if (idle)
        {
            offset = 0.0;
            return 0.0;
        }
    }
    else
    {
        silentSamples = 0;
        if (idle)
        {
            idle = false;
            phase = 0.0;
        }
    }

    const double x = (double)tableSteps * phase;
    const int i = std::min((int)x, tableSteps - 1);
    const double t = x - (double)i;
    double value = 0.0;
    for (int k = 1; k <= numModes; ++k)
    {
        // A curve whose weight has decayed to exactly 0 adds an exact 0.
        const double weight = weights[(size_t)k - 1];
        if (dsp::exactlyEqual(weight, 0.0))
            continue;
        const Table& table = tables[(size_t)k];
        value += weight * (table[(size_t)i] + (table[(size_t)i + 1] - table[(size_t)i]) * t);
    }

    const double advanced = phase + 1.0 / targetPeriod;
    phase = advanced - std::floor(advanced);

    // The slew limit keeps the read speed within +-10 % when the period or the mode changes abruptly.
    const double target = value * period * depth;
    offset += dsp::clamp(target - offset, -slewLimitSamples, slewLimitSamples);
    return offset;
}
} // namespace warbler
