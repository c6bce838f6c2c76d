#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The BURN control: a horizontal slider drawn as a flame that fills with fire from the
// left as the tape burn amount rises.
class WarblerFireSlider : public juce::Slider
{
public:
    WarblerFireSlider();
    ~WarblerFireSlider() override;

    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerFireSlider)
};
