/*
 * Looks sync choices up in the division table: index 0 clamps to the first division's position but
 * names the free choice.
 */
#include "SyncDivisions.h"

#include <algorithm>

namespace warbler
{
int knobPositionOfDivision(int syncIndex)
{
    return syncDivision(std::clamp(syncIndex, firstSyncDivision, lastSyncDivision)).rhythmicPosition;
}

const char* divisionName(int syncIndex)
{
    if (syncIndex < firstSyncDivision)
        return freeSyncChoiceName;
    return syncDivision(std::min(syncIndex, lastSyncDivision)).longName;
}
} // namespace warbler
