/*
 * The scalar form of the path step, and of the sine and tanh helpers. Each lane's sample runs
 * through burn, tone, head bump, high-pass and low-pass in turn, and the filters keep separate
 * state per lane in echo.paths while sharing coefficients. The AVX2 kernel repeats this arithmetic
 * in the same order, so a change here needs its counterpart there.
 */
#include "dsp/DspMath.h"
#include "dsp/Kernels.h"
#include "dsp/TapeEcho.h"

#include <cmath>

namespace warbler::kernels
{
namespace
{
double runStage(double& state, double gain, double x)
{
    // The state moves by twice v and the output lies midway. From state 0 with gain 0.25 and x =
    // 1, the output is 0.25 and the state becomes 0.5; the next output is 0.625.
    const double v = (x - state) * gain;
    const double low = state + v;
    state = low + v;
    return low;
}

double highPass(TapeEcho::PathLanes& p, size_t lane, const TapeEcho& echo, double x)
{
    const double h1 = x - runStage(p.highPass1[lane], echo.hpGain, x);
    const double h2 = h1 - runStage(p.highPass2[lane], echo.hpGain, h1);
    // Both stages have already run, so their states follow the signal even while the filter is off
    // and are current when the amount rises again.
    if (dsp::exactlyEqual(echo.hpAmount, 0.0))
        return x;
    return x + (h2 - x) * echo.hpAmount;
}

double lowPass(TapeEcho::PathLanes& p, size_t lane, const TapeEcho& echo, double x)
{
    const double low1 = runStage(p.lowPass1[lane], echo.lpGain, x);
    const double low2 = runStage(p.lowPass2[lane], echo.lpGain, low1);
    if (dsp::exactlyEqual(echo.lpAmount, 0.0))
        return x;
    return x + (low2 - x) * echo.lpAmount;
}

// Tone low-pass followed by a 30 Hz high-pass.
double tone(TapeEcho::PathLanes& p, size_t lane, const TapeEcho& echo, double x)
{
    p.tone1[lane] += (x - p.tone1[lane]) * echo.toneCoefficient;
    // Uses tone1 as just updated; swapping the two lines would add a sample of delay.
    p.tone2[lane] += (p.tone1[lane] - p.tone2[lane]) * echo.coefficient30Hz;
    return p.tone1[lane] - p.tone2[lane];
}

double headBump(TapeEcho::PathLanes& p, size_t lane, const TapeEcho& echo, double x)
{
    const double out = echo.bumpB0 * x + echo.bumpB1 * p.bumpX1[lane] + echo.bumpB2 * p.bumpX2[lane] -
                       echo.bumpA1 * p.bumpY1[lane] - echo.bumpA2 * p.bumpY2[lane];
    // The older value must be saved before the newer one overwrites it.
    p.bumpX2[lane] = p.bumpX1[lane];
    p.bumpX1[lane] = x;
    p.bumpY2[lane] = p.bumpY1[lane];
    p.bumpY1[lane] = out;
    return out;
}
} // namespace

void stepPathsScalar(TapeEcho& echo, const Lanes& input, Lanes& output)
{
    TapeEcho::PathLanes& p = echo.paths;
    for (size_t lane = 0; lane < (size_t)numLanes; ++lane)
    {
        double a = echo.tapeBurn(input[lane], p.burn[lane], echo.burnCurrent);
        a = tone(p, lane, echo, a);
        // The feedback lanes skip the bump, leaving their bump state untouched.
        if (lane >= (size_t)TapeEcho::outputLane)
            a = headBump(p, lane, echo, a);
        a = highPass(p, lane, echo, a);
        output[lane] = lowPass(p, lane, echo, a);
    }
}

void sinesScalar(const Lanes& phases, Lanes& result)
{
    for (size_t i = 0; i < (size_t)numLanes; ++i)
        result[i] = std::sin(phases[i]);
}

void tanhsScalar(const Pair& x, Pair& result)
{
    for (size_t i = 0; i < x.size(); ++i)
        result[i] = std::tanh(x[i]);
}
} // namespace warbler::kernels
