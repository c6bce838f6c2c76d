#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// The window's tooltips are set one sentence to a line, so that a tip reads in whole phrases
// instead of breaking wherever a fixed width runs out; a sentence wider than the widest line
// a tip may take wraps within itself. The tip is as wide as its widest line.
constexpr float tooltipMaximumLineWidth = 440.0f;
constexpr float tooltipFontHeight = 12.0f;
constexpr int tooltipHorizontalMargin = 5;
constexpr int tooltipVerticalMargin = 3;

// The text's sentences, each ending at a full stop, question or exclamation mark followed by
// a space (so "1.5 kHz" stays whole).
juce::StringArray tooltipSentences(const juce::String& text);

juce::TextLayout layoutTooltip(const juce::String& text, const juce::Typeface::Ptr& typeface, juce::Colour colour);

// The size of the tip's box: the layout and its margins.
juce::Point<int> tooltipSize(const juce::TextLayout& layout);
} // namespace warbler
