#pragma once

#include <juce_graphics/juce_graphics.h>

namespace warbler
{
// How turned images are drawn. The window uses `fastest`; tests pick the others to compare
// every way with JUCE's own drawing.
enum class TurnedImageDrawing
{
    fastest,  // vector instructions where the processor has them
    portable, // the same integer arithmetic, one pixel at a time
    juceOnly  // never draw here: the caller draws through juce::Graphics
};

void setTurnedImageDrawing(TurnedImageDrawing);
TurnedImageDrawing turnedImageDrawing();

// What a component's Graphics does to an image it draws turned: it clips to `clip`, adds
// `turn` to its transform and draws the image through `stretch` (all in the component's
// coordinates) with high resampling quality.
struct TurnedImagePlacement
{
    juce::Path clip;
    juce::AffineTransform turn;
    juce::AffineTransform stretch;
};

// Draws `image` into `frame` exactly as JUCE's software renderer draws it for a component
// whose top-left corner is device pixel `origin` on a screen of density 1, painted with its
// whole area `frame` covers as the clip: the same pixels, byte for byte, in a fraction of the
// time. `frame` holds what lies behind; its pixel (0, 0) is device pixel `origin`.
//
// Returns false, having drawn nothing, where this cannot promise JUCE's pixels: outside
// 64-bit x86 (the floating-point steps must round as JUCE's own code does there), for images
// other than ARGB, and when `juceOnly` is chosen.
bool drawTurnedImageExactly(juce::Image& frame, juce::Point<int> origin, const juce::Image& image,
                            const TurnedImagePlacement&);
} // namespace warbler
