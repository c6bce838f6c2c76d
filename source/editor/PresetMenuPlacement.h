#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the preset menu opens. JUCE's combo box menu puts the selected entry over the box
// and, near a screen edge, shrinks to a few rows behind a scroll arrow. The preset menu
// instead opens below the box (above it when only that side has room) with every row on
// screen, spreading into a few columns when one column would not fit.
namespace warbler
{
constexpr int presetMenuRowHeight = 17;

struct PresetMenuPlacement
{
    int columns = 1;
    juce::PopupMenu::Options::PopupDirection direction = juce::PopupMenu::Options::PopupDirection::downwards;
};

// `box` and `screen` in the same (screen) coordinates; `border` is the menu's border size.
PresetMenuPlacement placePresetMenu(int rows, int border, juce::Rectangle<int> box, juce::Rectangle<int> screen);
} // namespace warbler
