#pragma once

// Helpers for the tests that run the engine alone: no JUCE, so these tests build into NewtlarkDspTests.
#include "dsp/TapeEcho.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace dsptest
{
// Sets NEWTLARK_DSP for the lifetime of the scope (or clears it when value is null) and restores it afterwards.
struct ScopedKernelEnvironment
{
    explicit ScopedKernelEnvironment(const char* value)
    {
        if (const char* old = std::getenv("NEWTLARK_DSP"))
            previous = old;
        set(value);
    }
    ~ScopedKernelEnvironment() { set(previous.empty() ? nullptr : previous.c_str()); }

    static void set(const char* value)
    {
        if (value != nullptr)
            setenv("NEWTLARK_DSP", value, 1);
        else
            unsetenv("NEWTLARK_DSP");
    }

    std::string previous;
};

// An engine with controls set like the processor's defaults but no repeats and a fully wet mix, so a first repeat
// is easy to see.
inline warbler::TapeEcho makeEngine(double sampleRate, double delaySeconds = 0.3, double echo = 0.0, double mix = 1.0)
{
    warbler::TapeEcho engine;
    engine.delayTarget = delaySeconds;
    engine.echoTarget = echo;
    engine.mixTarget = mix;
    warbler::prepareTapeEcho(engine, sampleRate);
    return engine;
}

struct StereoBuffer
{
    std::vector<float> left;
    std::vector<float> right;
};

// Runs the engine over an input pair (shorter input is padded with silence).
inline StereoBuffer render(warbler::TapeEcho& engine, const StereoBuffer& input, size_t numSamples)
{
    StereoBuffer out { std::vector<float>(numSamples), std::vector<float>(numSamples) };
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float l = i < input.left.size() ? input.left[i] : 0.0f;
        const float r = i < input.right.size() ? input.right[i] : 0.0f;
        const auto y = engine.process(l, r);
        out.left[i] = y.left;
        out.right[i] = y.right;
    }
    return out;
}

inline std::vector<float> impulse(size_t length, float level, size_t at = 0)
{
    std::vector<float> x(length, 0.0f);
    x[at] = level;
    return x;
}

inline std::vector<float> sine(size_t length, double hz, double sampleRate, float level)
{
    std::vector<float> x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = level * (float)std::sin(2.0 * 3.14159265358979323846 * hz * (double)i / sampleRate);
    return x;
}

// Deterministic white noise in -level..level.
inline std::vector<float> noise(size_t length, float level, std::uint32_t seed = 12345u)
{
    std::vector<float> x(length);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = level * ((float)(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline double peak(const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        p = std::max(p, (double)std::abs(x[i]));
    return p;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < to && i < x.size(); ++i, ++n)
        sum += (double)x[i] * (double)x[i];
    return n > 0 ? std::sqrt(sum / (double)n) : 0.0;
}

inline size_t indexOfPeak(const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}
} // namespace dsptest
