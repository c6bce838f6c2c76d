#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// Compressor mode lamp: a wobbly bulb whose shape is seeded by the button's component ID.
void drawSquishLamp(juce::Graphics&, juce::ToggleButton&, bool highlighted);

// Tempo sync switch: a hand-drawn check box with the word "SYNC" beside it.
void drawSyncBox(juce::Graphics&, juce::ToggleButton&, bool highlighted, const juce::Typeface::Ptr&);

// Every other toggle: a paper pill with a dot and its text, or with the ping-pong icon.
void drawPill(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down, const juce::Typeface::Ptr&,
              bool pingPongIcon);
} // namespace warbler
