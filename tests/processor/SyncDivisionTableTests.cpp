/*
 * Checks the sync division lookups three ways: against literal rows, by comparing neighbouring
 * lengths along the knob, and with indices out of range. A division has two numbers, its choice
 * index and its knob position, and the two orders differ. The tests share no state, so each can
 * run alone.
 */
#include "ParameterTable.h"
#include "editor/SyncDivisions.h"

#include <gtest/gtest.h>

#include <iterator>

// The divisions are written out here, not taken from the table: saved states
// and presets store the choice indices, so a division that moves or changes
// length must fail this test.
TEST(SyncDivisionTable, ChoiceIndicesNamesLengthsAndKnobPositions)
{
    struct Expected
    {
        int syncIndex;
        const char* name;
        const char* longName;
        double quarters;
        // Follows length, not index: 1/16 D has index 8 but sits at position 2, as 0.375 lies
        // between 0.25 and 0.5.
        int knobPosition;
    };
    const Expected table[] = {
        { 1, "1/32", "1/32", 0.125, 0 }, { 2, "1/16", "1/16", 0.25, 1 },
        { 3, "1/8", "1/8", 0.5, 3 },     { 4, "1/8 D", "1/8 dotted", 0.75, 4 },
        { 5, "1/4", "1/4", 1.0, 5 },     { 6, "1/4 D", "1/4 dotted", 1.5, 6 },
        { 7, "1/2", "1/2", 2.0, 7 },     { 8, "1/16 D", "1/16 dotted", 0.375, 2 },
    };
    // A division added without a row here stops the test before the loop.
    ASSERT_EQ(warbler::syncDivisionCount, (int)std::size(table));

    for (const auto& e : table)
    {
        SCOPED_TRACE(e.name);
        const auto& division = warbler::syncDivision(e.syncIndex);
        EXPECT_STREQ(division.name, e.name);
        EXPECT_STREQ(warbler::divisionName(e.syncIndex), e.longName);
        // Exact comparison works because these lengths are sums of powers of two, which a double
        // holds without rounding.
        EXPECT_EQ(division.quarters, e.quarters);
        EXPECT_EQ(warbler::knobPositionOfDivision(e.syncIndex), e.knobPosition);
        EXPECT_EQ(warbler::rhythmicOrder[(size_t)e.knobPosition], e.syncIndex) << "the order inverts the positions";
    }
    EXPECT_EQ(warbler::defaultRememberedSyncDivision, 5) << "TIME SYNC starts at 1/4";
}

TEST(SyncDivisionTable, TheKnobWalksFromShortestToLongest)
{
    // Starts at 1 because each position is compared with the one before; strict less-than also
    // rejects a division listed twice.
    for (size_t position = 1; position < warbler::rhythmicOrder.size(); ++position)
        EXPECT_LT(warbler::syncDivision(warbler::rhythmicOrder[position - 1]).quarters,
                  warbler::syncDivision(warbler::rhythmicOrder[position]).quarters)
            << "knob position " << position;
}

TEST(SyncDivisionTable, IndicesOutsideTheDivisionsClampToTheEnds)
{
    // Index 0 is FREE, yet shares knob position 0 with 1/32. Indices above 8 act as 8, the last
    // index but not the longest division, so 1000 gives position 2, not 7.
    const struct
    {
        int syncIndex;
        const char* longName;
        int knobPosition;
    } cases[] = {
        { 0, "FREE", 0 },
        { -5, "FREE", 0 },
        { 9, "1/16 dotted", 2 },
        { 1000, "1/16 dotted", 2 },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(warbler::divisionName(c.syncIndex), c.longName) << c.syncIndex;
        EXPECT_EQ(warbler::knobPositionOfDivision(c.syncIndex), c.knobPosition) << c.syncIndex;
    }
}
