#pragma once

#include <algorithm>
#include <cmath>

// The FILTER corners as both the engine mapping and the window use them, so that the control
// always shows what is heard. Plain functions, no JUCE: the processor's parameter mapping, the
// parameter range, the editor's slider and its frequency labels all come here.
namespace warbler
{
// The end stops: a high-pass at the lowest frequency and a low-pass at the highest are off.
constexpr double lowestFilterFrequency = 20.0;
constexpr double highestFilterFrequency = 20000.0;

constexpr bool highPassEngaged(double highPass)
{
    return highPass > lowestFilterFrequency;
}
constexpr bool lowPassEngaged(double lowPass)
{
    return lowPass < highestFilterFrequency;
}

struct FilterCorners
{
    double highPass = lowestFilterFrequency;
    double lowPass = highestFilterFrequency;
};

// A broken (non-finite or too low) high-pass corner means off; so does a non-finite low-pass.
inline double sanitisedHighPass(double highPass)
{
    if (!std::isfinite(highPass) || highPass < lowestFilterFrequency)
        return lowestFilterFrequency;

    return std::min(highPass, highestFilterFrequency);
}

inline double sanitisedLowPass(double lowPass)
{
    if (!std::isfinite(lowPass))
        return highestFilterFrequency;

    return std::clamp(lowPass, lowestFilterFrequency, highestFilterFrequency);
}

// Both corners pulled into 20..20000 Hz; a crossed pair meets at its geometric mean.
inline FilterCorners sanitiseFilterCorners(double highPass, double lowPass)
{
    FilterCorners corners { sanitisedHighPass(highPass), sanitisedLowPass(lowPass) };

    if (corners.highPass > corners.lowPass)
        corners.highPass = corners.lowPass = std::sqrt(corners.highPass * corners.lowPass);

    return corners;
}

// The logarithmic 20 Hz to 20 kHz scale of the parameters and the slider: a frequency as a
// proportion 0..1 of the scale, and back. Templates so the parameter range keeps its own float
// arithmetic and the slider its double.
template <typename Number> Number filterScaleProportion(Number frequency)
{
    constexpr auto low = (Number)lowestFilterFrequency;
    constexpr auto high = (Number)highestFilterFrequency;
    return std::log(frequency / low) / std::log(high / low);
}

template <typename Number> Number filterScaleFrequency(Number proportion)
{
    constexpr auto low = (Number)lowestFilterFrequency;
    constexpr auto high = (Number)highestFilterFrequency;
    return low * std::pow(high / low, proportion);
}
} // namespace warbler
