// The scalar kernel: the path step's body (dsp/PathStepBody.h) on one double at a time, the plain reference
// arithmetic the vector kernels are measured against.
#include "dsp/DspMath.h"
#include "dsp/KernelEntryPoints.h"
#include "dsp/TapeEcho.h"

#include <cmath>

#define NEWTLARK_PATH_KERNEL_TARGET
#include "dsp/PathStepBody.h"
#undef NEWTLARK_PATH_KERNEL_TARGET

namespace warbler::kernels
{
namespace
{
// One lane of the four, by its index.
struct ScalarLane
{
    using Vec = double;
    // With this false, tapeBurn runs the saturator and darkening on every sample, even at burn 0,
    // and neither fills nor reads the replay ring.
    static constexpr bool replaysSkippedSaturator = false;
    static constexpr int oversampling = burnOversampling;

    size_t lane;

    static double splat(double x) { return x; }
    static double absolute(double x) { return std::abs(x); }
    static double clamp(double x, double low, double high) { return dsp::clamp(x, low, high); }
    static double whereGreater(double a, double b, double then, double otherwise) { return a > b ? then : otherwise; }
    static double divideByConstant(double x, double c) { return x / c; }
    // Multiplies before dividing, so it can round differently from the vector kernels' x * (n /
    // d).
    static double timesRatio(double x, int n, int d) { return x * (double)n / (double)d; }
    static double tanh(double x) { return std::tanh(x); }

    // Each squared[n] arrives as 1 + (kv)^2, so the divisor is at least 1. For kv = 1 it is
    // 2^0.35, about 1.275.
    static double saturatorSum(const double (&shaped)[oversampling], const double (&squared)[oversampling])
    {
        double terms[oversampling];
        for (size_t n = 0; n < (size_t)oversampling; ++n)
            terms[n] = shaped[n] / std::pow(squared[n], saturatorExponent);
        return sumInOrder(terms);
    }

    double load(const Lanes& lanes) const { return lanes[lane]; }
    void store(Lanes& lanes, double v) const { lanes[lane] = v; }

    // A template because BurnLanes is nested in PathStep, which itself takes this lane type. The
    // braces fill it by position, so the field order must match.
    template <typename BurnLanes> BurnLanes loadBurn(const std::array<TapeEcho::BurnState, numLanes>& states) const
    {
        const TapeEcho::BurnState& s = states[lane];
        return { s.lastInput, s.lowpass, s.darkened, s.envelope };
    }

    template <typename BurnLanes>
    void storeBurn(const BurnLanes& b, std::array<TapeEcho::BurnState, numLanes>& states) const
    {
        states[lane] = { b.lastInput, b.lowpass, b.darkened, b.envelope };
    }

    // True for lanes 2 and 3. headBump returns early on the others, so onOutputLanes can ignore
    // the kept value.
    bool carriesOutputLane() const { return lane >= (size_t)TapeEcho::outputLane; }
    static double onOutputLanes(double, double updated) { return updated; }
};
} // namespace

void stepPathsScalar(TapeEcho& echo, const Lanes& input, Lanes& output)
{
    // Lanes can run one after another because each step changes only its own index in the path
    // state.
    for (size_t lane = 0; lane < (size_t)numLanes; ++lane)
        output[lane] = PathStep<ScalarLane>::step(echo, input[lane], ScalarLane { lane });
}

double tapeBurnScalar(TapeEcho& echo, double x, TapeEcho::BurnState& state, double burn)
{
    // tapeBurn expects a full set of states; lane 0 touches slot 0 alone, and the result must be
    // copied back to carry into the next call.
    std::array<TapeEcho::BurnState, numLanes> states {};
    states[0] = state;
    const double y = PathStep<ScalarLane>::tapeBurn(echo, states, x, burn, ScalarLane { 0 });
    state = states[0];
    return y;
}

void sinesScalar(const Lanes& phases, Lanes& result)
{
    for (size_t i = 0; i < (size_t)numLanes; ++i)
        result[i] = std::sin(phases[i]);
}

void tanhsScalar(const Pair& x, Pair& result)
{
    // The bound comes from the Pair, not numLanes.
    for (size_t i = 0; i < x.size(); ++i)
        result[i] = std::tanh(x[i]);
}
} // namespace warbler::kernels
