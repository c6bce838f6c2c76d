/*
 * Translates sync choice indices into knob positions and readout names through fixed tables.
 */
#include "SyncDivisions.h"

#include <algorithm>

namespace warbler
{
int knobPositionOfDivision(int syncIndex)
{
    // Slot 0 is only filler, as clamping starts at 1; index 8 maps to position 2.
    static constexpr std::array<int, 9> positions { 0, 0, 1, 3, 4, 5, 6, 7, 2 };
    return positions[(size_t)std::clamp(syncIndex, 1, 8)];
}

const char* divisionName(int syncIndex)
{
    static constexpr std::array<const char*, 9> divisions { "FREE", "1/32",       "1/16", "1/8",        "1/8 dotted",
                                                            "1/4",  "1/4 dotted", "1/2",  "1/16 dotted" };
    return divisions[(size_t)std::clamp(syncIndex, 0, 8)];
}
} // namespace warbler
