#pragma once

#include <array>

namespace warbler
{
// The TIME knob walks the eight note divisions from shortest to longest; the sync choice
// list keeps its historic order. Knob position 0..7 -> sync choice index.
inline constexpr std::array<int, 8> rhythmicOrder { 1, 2, 8, 3, 4, 5, 6, 7 };

// Knob position of a sync choice index 1..8 (the inverse of rhythmicOrder); out-of-range
// indices are clamped first.
int knobPositionOfDivision(int syncIndex);

// The long name the TIME readout shows for a sync choice index 0..8, e.g. "1/8 dotted".
const char* divisionName(int syncIndex);
} // namespace warbler
