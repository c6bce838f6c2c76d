#pragma once

// The echo path's sound written out once more from its defining formulas, for the tests that hold the engine to
// them. Nothing here calls into the engine: every constant is typed again and every response is worked out from
// its transfer function, so a changed constant in the engine shows up as a disagreement with this file.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace formula
{
constexpr double pi = 3.14159265358979323846;
using Complex = std::complex<double>;

// One-pole smoothing coefficients: for a time constant and for a corner frequency.
inline double timeConstantCoefficient(double tau, double fs)
{
    return 1.0 - std::exp(-1.0 / (tau * fs));
}
inline double cornerCoefficient(double hz, double fs)
{
    return 1.0 - std::exp(-2.0 * pi * hz / fs);
}

// Where a one-pole smoother that started at `from` stands after `steps` updates toward `to`.
inline double smoothedAfter(double from, double to, double tau, double fs, double steps)
{
    return to + (from - to) * std::exp(-steps / (tau * fs));
}

// Loop gain of REPEATS e (0..1).
inline double loopGain(double e)
{
    if (e <= 0.8)
        return 0.975 * e;
    if (e <= 0.95)
        return 0.78 + 1.2 * (e - 0.8);
    return 0.96 + 3.2 * (e - 0.95);
}

// The delay time normalised over 80..800 ms, which sets the tone, the wow depth and the clean drive.
inline double normalisedDelay(double d)
{
    return std::clamp((d - 0.08) / 0.72, 0.0, 1.0);
}

struct Tone
{
    double cutoff; // Hz, before the 0.45 fs limit
    double bump;   // Hz
    double wowDepth;
    double drive;
};

inline Tone toneFor(double d)
{
    const double tn = normalisedDelay(d);
    Tone t {};
    if (d <= 0.8)
    {
        t.cutoff = 16000.0 - 6000.0 * std::pow(tn, 0.75);
        t.bump = 95.0 - 40.0 * std::sqrt(tn);
    }
    else
    {
        const double u = std::sqrt(std::clamp((d - 0.8) / 2.2, 0.0, 1.0));
        t.cutoff = 10000.0 - 2000.0 * u;
        t.bump = 55.0 - 10.0 * u;
    }
    t.wowDepth = 0.65 + 0.7 * tn;
    t.drive = 0.5 + 0.12 * tn;
    return t;
}

// z^-1 on the unit circle at a frequency.
inline Complex unitDelay(double hz, double fs)
{
    return std::polar(1.0, -2.0 * pi * hz / fs);
}

// x <- x + (in - x) c, as a transfer function.
inline Complex onePoleLowPass(double c, Complex z1)
{
    return c / (1.0 - (1.0 - c) * z1);
}

// The tone stage: a one-pole low-pass at the darkening corner, then the 30 Hz one-pole subtracted (a high-pass).
inline Complex toneResponse(double cutoff, double hz, double fs)
{
    const Complex z1 = unitDelay(hz, fs);
    const Complex low = onePoleLowPass(cornerCoefficient(std::min(0.45 * fs, cutoff), fs), z1);
    return low * (1.0 - onePoleLowPass(cornerCoefficient(30.0, fs), z1));
}

// Peaking equaliser of +0.85 dB with Q 0.55 at the bump frequency, from the analogue prototype
// H(s) = (s^2 + s (A/Q) + 1) / (s^2 + s/(A Q) + 1) through the bilinear transform warped to the centre.
inline Complex headBumpResponse(double bump, double hz, double fs)
{
    const double gainDb = 0.85;
    const double q = 0.55;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * bump / fs;
    const Complex z1 = unitDelay(hz, fs);
    // s normalised to the centre frequency: s = (1 - z^-1) / ((1 + z^-1) tan(w0 / 2)).
    const Complex s = (1.0 - z1) / ((1.0 + z1) * std::tan(w0 / 2.0));
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

// The FILTER pair: two one-pole sections in series for each side, each the bilinear transform of a first-order
// analogue section with its corner warped into place (held below 0.45 fs). An end stop leaves the signal alone.
inline Complex bilinearOnePoleLowPass(double corner, double hz, double fs)
{
    const double g = std::tan(pi * std::min(0.45 * fs, corner) / fs);
    const Complex z1 = unitDelay(hz, fs);
    const Complex s = (1.0 - z1) / ((1.0 + z1) * g);
    return 1.0 / (1.0 + s);
}

inline Complex filterPairResponse(double highPass, double lowPass, double hz, double fs)
{
    Complex h = 1.0;
    if (highPass > 20.0)
    {
        const Complex high = 1.0 - bilinearOnePoleLowPass(highPass, hz, fs);
        h *= high * high;
    }
    if (lowPass < 20000.0)
    {
        const Complex low = bilinearOnePoleLowPass(lowPass, hz, fs);
        h *= low * low;
    }
    return h;
}

// Small-signal response of one write path for a delay time and the FILTER corners; the output path (the one that
// is heard and that MEMORY joins) has the head bump, the feedback path has not.
inline Complex feedbackPathResponse(double d, double highPass, double lowPass, double hz, double fs)
{
    return toneResponse(toneFor(d).cutoff, hz, fs) * filterPairResponse(highPass, lowPass, hz, fs);
}

inline Complex outputPathResponse(double d, double highPass, double lowPass, double hz, double fs)
{
    return feedbackPathResponse(d, highPass, lowPass, hz, fs) * headBumpResponse(toneFor(d).bump, hz, fs);
}

// The tape's wow, flutter and drift of every sample after preparation, before they are scaled by the wow depth
// (which follows the delay time).
inline std::vector<double> modulationShape(double fs, size_t samples)
{
    const int hold = (int)(0.73 * fs);
    const double driftCoefficient = timeConstantCoefficient(0.35, fs);
    std::uint32_t noise = 1413566533u;
    double driftTarget = 0.0;
    double drift = 0.0;

    std::vector<double> shape(samples);
    for (size_t n = 0; n < samples; ++n)
    {
        // A new drift target on the first sample and then every hold + 1 samples.
        if (n % (size_t)(hold + 1) == 0)
        {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            driftTarget = 2.0 * (double)noise / 4294967295.0 - 1.0;
        }
        drift += (driftTarget - drift) * driftCoefficient;

        const double t = (double)(n + 1) / fs; // the phases advance before they are used
        const double wow = 2.0 * pi * 0.47 * t;
        shape[n] = 0.00065 * std::sin(wow) + 0.00018 * std::sin(2.0 * wow) + 0.000035 * std::sin(2.0 * pi * 7.3 * t) +
                   0.000012 * std::sin(2.0 * pi * 17.1 * t) + 0.00032 * drift;
    }
    return shape;
}

// The relative delay modulation m of every sample after preparation at a steady delay time d: sample n (counted
// from 0) reads the lines at (1 + m[n]) fs d samples back.
inline std::vector<double> delayModulation(double fs, double d, size_t samples)
{
    auto m = modulationShape(fs, samples);
    for (auto& x : m)
        x *= toneFor(d).wowDepth;
    return m;
}

// Least-squares fit of a sinusoid of known frequency over x[from..to): the complex amplitude c such that
// x[n] ~ Im(c e^{j w n}), i.e. the response to an input sin(w n).
inline Complex fitSine(const std::vector<double>& x, size_t from, size_t to, double hz, double fs)
{
    const double w = 2.0 * pi * hz / fs;
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double s = std::sin(w * (double)n), c = std::cos(w * (double)n);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    // x ~ a sin + b cos; Im(c e^{jwn}) = Re(c) sin + Im(c) cos.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return { a, b };
}
} // namespace formula
