#include "PresetMenuPlacement.h"

namespace warbler
{
namespace
{
// JUCE opens a menu on the preferred side when it fits there with this much to spare.
constexpr int spareSpace = 30;
constexpr int widestMenuColumns = 4;

int columnsToFit(int rows, int border, int space)
{
    const int rowsPerColumn = (space - spareSpace - 2 * border - 1) / presetMenuRowHeight;

    if (rowsPerColumn <= 0)
        return widestMenuColumns + 1;

    return (rows + rowsPerColumn - 1) / rowsPerColumn;
}
} // namespace

PresetMenuPlacement placePresetMenu(int rows, int border, juce::Rectangle<int> box, juce::Rectangle<int> screen)
{
    using Direction = juce::PopupMenu::Options::PopupDirection;

    const int below = columnsToFit(juce::jmax(1, rows), border, screen.getBottom() - box.getBottom());
    const int above = columnsToFit(juce::jmax(1, rows), border, box.getY() - screen.getY());

    if (below <= 1 || below <= above)
        return { juce::jlimit(1, widestMenuColumns, below), Direction::downwards };

    return { juce::jlimit(1, widestMenuColumns, above), Direction::upwards };
}
} // namespace warbler
