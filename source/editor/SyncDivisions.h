#pragma once

#include "ParameterTable.h"

namespace warbler
{
// Knob position of a sync choice index 1..8 (the inverse of rhythmicOrder); out-of-range
// indices are clamped first.
int knobPositionOfDivision(int syncIndex);

// The long name the TIME readout shows for a sync choice index 0..8, e.g. "1/8 dotted".
const char* divisionName(int syncIndex);
} // namespace warbler
