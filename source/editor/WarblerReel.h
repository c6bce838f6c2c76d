#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A tape reel turning in the background picture: its picture drawn rotated inside a round clip.
//
// A reel that is given `paintBackdrop` paints what lies behind it itself, first, so it can be
// made opaque: an animation frame then repaints the reel alone instead of the window behind it.
class WarblerReel : public juce::Component
{
public:
    WarblerReel() = default;
    ~WarblerReel() override;

    void paint(juce::Graphics&) override;

    juce::Image image;
    float angle = 0.0f; // radians, clockwise on screen
    // Paints what lies behind the reel over its whole area, in the reel's coordinates.
    std::function<void(juce::Graphics&)> paintBackdrop;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerReel)
};
