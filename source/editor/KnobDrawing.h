#pragma once

#include <juce_graphics/juce_graphics.h>

namespace warbler
{
// What JUCE hands to a rotary slider's drawing: the knob's box inside the slider, the value
// as a proportion 0..1 and the rotary angles (radians, clockwise from twelve o'clock).
struct KnobGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float position = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;

    float pointerAngle() const { return startAngle + position * (endAngle - startAngle); }
};

// The main knobs: fibred paper face with shadow, track, value arc, outline and a pointer bead.
void drawLargeKnob(juce::Graphics&, const KnobGeometry&);

// The little knobs (output, width, jump volume): plain face and a pointer line.
void drawSmallKnob(juce::Graphics&, const KnobGeometry&);
} // namespace warbler
