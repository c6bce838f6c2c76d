#pragma once

#include "TurnedImageRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A tape reel turning in the background picture: its picture drawn rotated inside a round clip.
//
// A reel that is given `paintBackdrop` paints what lies behind it itself, first, so it can be
// made opaque: an animation frame then repaints the reel alone instead of the window behind it.
// Such a reel keeps its finished frame (backdrop and turned picture) and repaints by copying
// it, drawing it again only when it has turned or been given another picture; the backdrop
// and the picture's pixels must stay the same.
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
    warbler::TurnedImagePlacement placement() const;
    bool paintFinishedFrame(juce::Graphics&);
    bool frameIsCurrent() const;

    // The backdrop, the frame being drawn over a copy of it, and the finished frame (without
    // alpha, which the window does not need and which makes copying it cheaper), with what they
    // were drawn for.
    juce::Image backdrop;
    juce::Image frameBeingDrawn;
    juce::Image frame;
    juce::Image framePicture;
    float frameAngle = 0.0f;
    juce::Point<int> frameOrigin;
    warbler::TurnedImageDrawing frameDrawing = warbler::TurnedImageDrawing::fastest;
    bool frameDrawn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerReel)
};
