#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What the window shows for a parameter value. Hosts can automate a parameter to NaN or an
// infinity; the window then shows the parameter's default instead, so no readout or knob
// drawing ever turns a non-finite number into an integer or a coordinate.
namespace warbler
{
// The parameter's current plain value, or its plain default when the value is not finite.
float shownPlainValue(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

// A slider's value for readouts and drawing: its value, or, when that is not finite, its
// double-click value (the parameter's default, given by the attachment), else its minimum.
double shownSliderValue(const juce::Slider& slider);
} // namespace warbler
