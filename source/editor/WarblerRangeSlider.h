#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Two-thumb filter control: the left thumb is the high-pass corner, the right thumb the
// low-pass corner, on a logarithmic 20 Hz to 20 kHz scale.
//
// Minimal version: it shows the two corners and paints the track; binding the thumbs to the
// parameters (attachments, gestures, precision drags) comes with the filter control work.
class WarblerRangeSlider : public juce::Slider
{
public:
    explicit WarblerRangeSlider(juce::AudioProcessorValueTreeState& state);
    ~WarblerRangeSlider() override;

    void paint(juce::Graphics&) override;

    // Moves the thumbs to the current parameter values without writing them back.
    void refresh();

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerRangeSlider)
};
