/*
 * Sets an echo's tone from its delay time: longer delays give a darker low-pass, a lower head bump
 * and, up to 0.8 s, more wow and drive. The sample rate must already be set, since the filter
 * coefficients divide by it.
 */
#include "dsp/DspMath.h"
#include "dsp/TapeEcho.h"

#include <cmath>

namespace warbler
{
namespace
{
constexpr double shortestToneDelay = 0.08;
constexpr double toneDelaySpan = 0.72;
constexpr double longDelayStart = 0.8;
constexpr double longDelaySpan = 2.2;
// Head-bump peak of 0.85 dB: A = 10^(0.85/40).
constexpr double headBumpA = 1.0501467677660832;
// Q = 0.55, so alpha = sin(w0) / (2 Q).
constexpr double headBumpTwoQ = 1.1;
} // namespace

void refreshTone(TapeEcho& echo, double delaySeconds)
{
    const double fs = echo.sampleRate;
    const double tn = dsp::clamp((delaySeconds - shortestToneDelay) / toneDelaySpan, 0.0, 1.0);

    double cutoff;
    double bump;
    // Both branches give 10000 Hz and 55 Hz at 0.8 s, so crossing it causes no jump; from 3 s on
    // the values hold at 8000 Hz and 45 Hz.
    if (delaySeconds <= longDelayStart)
    {
        cutoff = 16000.0 - 6000.0 * std::pow(tn, 0.75);
        bump = 95.0 - 40.0 * std::sqrt(tn);
    }
    else
    {
        const double u = std::sqrt(dsp::clamp((delaySeconds - longDelayStart) / longDelaySpan, 0.0, 1.0));
        cutoff = 10000.0 - 2000.0 * u;
        bump = 55.0 - 10.0 * u;
    }

    echo.toneCutoff = std::min(0.45 * fs, cutoff);
    echo.toneCoefficient = dsp::frequencyCoefficient(echo.toneCutoff, fs);
    echo.bumpFrequency = bump;
    // tn stays at 1 beyond 0.8 s, so these stop at 1.35 and 0.62.
    echo.wowDepth = 0.65 + 0.7 * tn;
    echo.burnDrive = 0.5 + 0.12 * tn;

    // Peaking equaliser at the bump frequency, normalised by a0.
    const double w0 = dsp::twoPi * bump / fs;
    const double cosW0 = std::cos(w0);
    const double alpha = std::sin(w0) / headBumpTwoQ;
    const double a0 = 1.0 + alpha / headBumpA;
    echo.bumpB0 = (1.0 + alpha * headBumpA) / a0;
    echo.bumpB1 = (-2.0 * cosW0) / a0;
    echo.bumpB2 = (1.0 - alpha * headBumpA) / a0;
    echo.bumpA1 = (-2.0 * cosW0) / a0;
    echo.bumpA2 = (1.0 - alpha / headBumpA) / a0;
}

double filterStageGain(double frequency, double fs)
{
    // The cap keeps the angle at 0.45 pi or less, short of the tangent's pole at pi / 2; the gain
    // then peaks near 0.86.
    const double g = std::tan(dsp::pi * std::min(0.45 * fs, frequency) / fs);
    return g / (1.0 + g);
}
} // namespace warbler
