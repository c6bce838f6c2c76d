#pragma once

#include <juce_graphics/juce_graphics.h>

// The three colours every part of the window is painted with: ink for lines and text,
// peach for the paper ground, cream for the faces of buttons and tooltips.
namespace
{
const juce::Colour ink { 0xff354b47 };
const juce::Colour peach { 0xffe7baa7 };
const juce::Colour cream { 0xffeee1c5 };

// Ink with its alpha byte replaced: the translucent strokes of the hand-inked look.
inline juce::Colour inkWithAlpha(juce::uint8 alpha)
{
    return ink.withAlpha(alpha);
}
} // namespace
