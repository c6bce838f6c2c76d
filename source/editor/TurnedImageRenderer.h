#pragma once

#include <juce_graphics/juce_graphics.h>

namespace warbler
{
// How turned images are drawn. The window uses `fastest`; tests pick the others to compare
// every way with JUCE's own drawing.
enum class TurnedImageDrawing
{
    fastest,  // with AVX2 where the processor has it, otherwise left to JUCE
    portable, // the same integer arithmetic, one pixel at a time (no faster than JUCE's)
    juceOnly  // never draw here: the caller draws through juce::Graphics
};

void setTurnedImageDrawing(TurnedImageDrawing);
TurnedImageDrawing turnedImageDrawing();

// Whether `fastest` draws here on this processor (64-bit x86 with AVX2).
bool fastTurnedImagesAvailable();

// Whether the way chosen draws here at all (drawTurnedImageExactly may still decline an image).
bool turnedImagesDrawnHere();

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
// Returns false, having drawn nothing, where the caller had better draw through JUCE: outside
// 64-bit x86 (where the floating-point steps could be fused differently from JUCE's own code),
// on processors without AVX2 (unless `portable` is chosen), for images or frames other than
// ARGB, for an image that is only moved (JUCE copies it unresampled), and for `juceOnly`.
bool drawTurnedImageExactly(juce::Image& frame, juce::Point<int> origin, const juce::Image& image,
                            const TurnedImagePlacement&);

// Copies the pixels of an ARGB image into an ARGB or RGB image of the same size, as they are
// (alpha dropped when the destination has none).
void copyPixels(const juce::Image& from, juce::Image& to);
} // namespace warbler
