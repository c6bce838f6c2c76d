#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

// For the short per-sample helpers whose calls the compiler would otherwise keep: inlined, the left and right
// channel's arithmetic interleaves. Only a hint where the compiler has no such attribute.
#if defined(__GNUC__) || defined(__clang__)
#define NEWTLARK_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define NEWTLARK_ALWAYS_INLINE inline
#endif

namespace warbler::dsp
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Exact comparison, for the places where bit-exact values (a bypass, a neutral setting, a snapped target) are meant.
template <typename T> inline bool exactlyEqual(T a, T b)
{
    return std::equal_to<T>()(a, b);
}

inline double clamp(double x, double low, double high)
{
    return std::min(std::max(x, low), high);
}

inline double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

// One-pole smoothing coefficient that reaches 1 - 1/e of a step after tau seconds.
inline double timeCoefficient(double tau, double sampleRate)
{
    return 1.0 - std::exp(-1.0 / (tau * sampleRate));
}

// One-pole low-pass coefficient for a corner frequency.
inline double frequencyCoefficient(double frequency, double sampleRate)
{
    return 1.0 - std::exp(-twoPi * frequency / sampleRate);
}

// Envelope-follower memory exp(-1/(tau * fs)): the share of the old value kept each sample.
inline double envelopeMemory(double tau, double sampleRate)
{
    return std::exp(-1.0 / (tau * sampleRate));
}
} // namespace warbler::dsp
