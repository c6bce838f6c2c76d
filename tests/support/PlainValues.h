#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter to a plain value (milliseconds, percent, hertz, a choice index) through its
// normalised form, as a host's automation does: no gesture, the host is notified.
inline void setPlainValue(juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* parameter = state.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

// The plain value the audio thread reads.
inline float plainValue(const juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue(id)->load();
}
