#pragma once

#include <array>

namespace warbler
{
// Three feed-forward compressors (SOFT, SQUISH, SQUASH) on one detector. All envelopes run all the time and each
// mode's share is crossfaded, so switching modes morphs the gain law over about 25 ms instead of jumping.
struct Squish
{
    static constexpr int numModes = 3;

    std::array<double, numModes> envelopes {};
    std::array<double, numModes> weights {};
    double modeCoefficient = 0.0;
    std::array<double, numModes> attack {};
    std::array<double, numModes> release {};

    // Coefficients for a sample rate; the selected mode (0 off, 1..3) starts at full weight.
    void prepare(double sampleRate, int mode);

    // Gain for this sample from the detector level; 1 exactly when no mode has any weight.
    double gain(double level, int mode);
};
} // namespace warbler
