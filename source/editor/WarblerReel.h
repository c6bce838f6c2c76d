#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A tape reel turning in the background picture: its picture drawn rotated inside a round clip.
class WarblerReel : public juce::Component
{
public:
    WarblerReel() = default;
    ~WarblerReel() override;

    void paint(juce::Graphics&) override;

    juce::Image image;
    float angle = 0.0f; // radians, clockwise on screen

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerReel)
};
