#include "dsp/DspMath.h"
#include "dsp/TapeEcho.h"

#include <cmath>

namespace warbler
{
namespace
{
constexpr int oversampling = 6;
}

double TapeEcho::tapeBurn(double x, BurnState& state, double burn)
{
    const double drive = 1.0 + 1.5 * burn + 3.0 * (burn * burn);
    const double asymmetry = 0.055 * (burn * burn);
    const double step = x - state.lastInput;

    // Six sub-samples on the straight line from the previous input to this one.
    double sum = 0.0;
    for (int n = 1; n <= oversampling; ++n)
    {
        const double s = state.lastInput + step * (double)n / (double)oversampling;
        const double level = std::abs(s);

        const double r = level > state.envelope ? burnAttackCoefficient : burnReleaseCoefficient;
        state.envelope += (level - state.envelope) * r;
        state.lowpass += (s - state.lowpass) * burnLowpassCoefficient;

        // The louder the signal, the more of the top end is lost.
        const double loss = 0.04 + 0.1 * dsp::clamp(state.envelope, 0.0, 1.0);
        const double u = s + (state.lowpass - s) * loss;
        const double v = u + asymmetry * (u * u);
        const double kv = drive * v;
        sum += v / std::pow(1.0 + kv * kv, 0.35);
    }
    const double average = sum / (double)oversampling;

    // Loud, heavily burned passages darken toward 3 kHz; quiet or lightly burned ones stay near 17 kHz.
    const double loudness = dsp::clamp((state.envelope - 0.06) / 0.94, 0.0, 1.0);
    const double darkening =
        burnBrightCoefficient + (burnDarkCoefficient - burnBrightCoefficient) * (burn * burn) * loudness;
    state.darkened += (average - state.darkened) * darkening;

    state.lastInput = x;

    const double clean = std::tanh(x * burnDrive) / burnDrive;
    if (burn > 0.0)
        return clean + (state.darkened - clean) * burn;
    return clean;
}
} // namespace warbler
