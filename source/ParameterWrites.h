#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// The program's own parameter writes (the window's controls and preset recall): always through
// the parameter object, so the host and the parameter's listeners hear about them.
namespace warbler
{
// Nearest integer with ties to even (the default floating-point rounding), for turning a
// stored choice value back into its index.
inline int nearestIndex(float value)
{
    return (int)std::nearbyint(value);
}

// Sets a plain value (limited and converted to 0..1 by the parameter's own range) and notifies
// the host and the listeners, without opening or closing a gesture. A value that is not a
// number leaves the parameter as it is.
inline void setPlainValue(juce::RangedAudioParameter& parameter, float plainValue)
{
    if (!std::isfinite(plainValue))
        return;

    parameter.setValueNotifyingHost(parameter.convertTo0to1(plainValue));
}

// One complete gesture around one write: begin, set and notify, end.
inline void setPlainValueInOneGesture(juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.beginChangeGesture();
    setPlainValue(parameter, plainValue);
    parameter.endChangeGesture();
}
} // namespace warbler
