#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Which of the look and feel's drawings a control gets. The style is a component property
// that nothing speaks: titles and button texts stay free to be what a screen reader reads.
namespace warbler
{
enum class DrawingStyle
{
    standard,   // large knob for a rotary slider, paper pill with dot and text for a toggle
    smallKnob,  // OUTPUT, WIDTH, Jump Vol
    squishLamp, // the three compressor modes; the component ID seeds each lamp's shape
    syncBox,    // TIME SYNC
    pingPong,   // the paper pill with the ping-pong icon
};

void setDrawingStyle(juce::Component& component, DrawingStyle style);
DrawingStyle drawingStyleOf(const juce::Component& component);
} // namespace warbler
