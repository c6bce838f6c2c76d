/*
 * Checks the factory preset table as plain data, with no audio processing. Most tests walk every
 * row and compare its columns with limits, with each other or with fixed column totals, while one
 * test looks up chosen rows by number. The numeric settings are reached by index, so the order of
 * `valueRanges` and the literal indices in the tests must match the order of the preset values.
 * The last test follows each row through makePreset and compares the result with the row. The
 * table is only read, so the tests can run in any order.
 */
#include "ParameterIds.h"
#include "presets/FactoryPresets.h"
#include "presets/Preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace parameterId = warbler::parameterId;

namespace
{
using warbler::FactoryPreset;
using warbler::factoryPresets;

// Both ends are allowed: a time of exactly 80 or 800 passes.
struct Range
{
    // Compared with the table's own id at the same index, so a reordered parameter list fails by
    // name instead of being checked against a neighbour's limits.
    const char* id;
    float low;
    float high;
};

// Plain ranges of the 14 main parameters, in `values` order.
constexpr Range valueRanges[warbler::numPresetValues] {
    { parameterId::time, 80.0f, 800.0f },    { parameterId::echo, 0.0f, 100.0f },
    { parameterId::mix, 0.0f, 100.0f },      { parameterId::pingPong, 0.0f, 1.0f },
    { parameterId::memory, 0.0f, 100.0f },   { parameterId::burn, 0.0f, 100.0f },
    { parameterId::sync, 0.0f, 8.0f },       { parameterId::glideDown, 0.0f, 1.0f },
    { parameterId::glideUp, 0.0f, 1.0f },    { parameterId::glideDown2, 0.0f, 1.0f },
    { parameterId::glideDown3, 0.0f, 1.0f }, { parameterId::glideUp2, 0.0f, 1.0f },
    { parameterId::glideUp3, 0.0f, 1.0f },   { parameterId::output, -24.0f, 6.0f },
};

bool isWhole(float value)
{
    // The finite check is needed because infinity equals its own rounded value and would otherwise
    // count as whole.
    return std::isfinite(value) && juce::exactlyEqual(value, std::round(value));
}

TEST(FactoryPresetTable, HasThirtySevenUniqueNamesNumberedByPosition)
{
    ASSERT_EQ(factoryPresets.size(), 37u);
    std::set<std::string> names;
    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        const std::string name = factoryPresets[i].name;
        // Two digits, a space and the terminator fill the four bytes: row index 0 gives "01 " and
        // index 36 gives "37 ".
        char prefix[4];
        std::snprintf(prefix, sizeof(prefix), "%02d ", static_cast<int>(i + 1));
        EXPECT_EQ(name.substr(0, 3), prefix) << name;
        EXPECT_GT(name.size(), 3u) << name;
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    }
}

TEST(FactoryPresetTable, EveryValueIsWholeAndInsideItsParameterRange)
{
    for (const auto& row : factoryPresets)
    {
        // Adds the preset's name to failures below, whose own messages give at most the parameter
        // and value.
        SCOPED_TRACE(row.name);
        for (int j = 0; j < warbler::numPresetValues; ++j)
        {
            const auto& range = valueRanges[j];
            EXPECT_STREQ(warbler::presetValueParameterIds[(size_t)j], range.id);
            EXPECT_TRUE(isWhole(row.values[j])) << range.id << " = " << row.values[j];
            EXPECT_GE(row.values[j], range.low) << range.id;
            EXPECT_LE(row.values[j], range.high) << range.id;
        }
        for (float value : { row.filterHp, row.filterLp, row.width })
            EXPECT_TRUE(isWhole(value)) << value;
        EXPECT_GE(row.filterHp, 20.0f);
        EXPECT_LE(row.filterLp, 20000.0f);
        // Together with the two limits above, this also bounds the other sides: filterHp stays
        // below 20000 and filterLp above 20. Equal values fail.
        EXPECT_LT(row.filterHp, row.filterLp);
        EXPECT_GE(row.width, 0.0f);
        EXPECT_LE(row.width, 100.0f);
        EXPECT_GE(row.squish, 0);
        EXPECT_LE(row.squish, 3);
        // Index 13 is output, which is held to exactly 0 here although its range runs from -24 to
        // 6.
        EXPECT_EQ(row.values[13], 0.0f) << "factory presets keep output at 0 dB";
    }
}

TEST(FactoryPresetTable, RememberedDivisionFollowsSyncOrIsQuarterWhenFree)
{
    for (const auto& row : factoryPresets)
    {
        SCOPED_TRACE(row.name);
        const int sync = static_cast<int>(row.values[warbler::syncValueIndex]);
        // A row with sync 8 must remember 8, and a row with sync 0 must remember 5.
        EXPECT_EQ(row.lastSyncDivision, sync >= 1 ? sync : 5);
    }
}

TEST(FactoryPresetTable, AtMostOneGlideSwitchIsOn)
{
    for (const auto& row : factoryPresets)
    {
        float glidesOn = 0.0f;
        // Indices 7 to 12 are the six glide switches. The range test holds each to 0 or 1, so the
        // sum counts those switched on and two give 2.0, which fails.
        for (int j = 7; j <= 12; ++j)
            glidesOn += row.values[j];
        EXPECT_LE(glidesOn, 1.0f) << row.name;
    }
}

// Column totals taken from the printed table: a mistyped digit in any row
// changes its column's total.
TEST(FactoryPresetTable, ColumnTotalsMatchThePrintedTable)
{
    // Same order as `valueRanges`. An intended edit to a row must be carried over here: raising
    // one time by 10 makes the first total 13000. The six glide totals add up to 16, so with at
    // most one switch per row, 16 rows use a glide.
    const double expectedValueTotals[warbler::numPresetValues] { 12990, 2024, 1321, 22, 1259, 1623, 128,
                                                                 4,     3,    3,    2,  2,    2,    0 };
    // Whole numbers of this size add up exactly in a double, so the totals can be compared without
    // a tolerance.
    double valueTotals[warbler::numPresetValues] {};
    double divisions = 0, highPass = 0, lowPass = 0, width = 0, squish = 0;
    for (const auto& row : factoryPresets)
    {
        for (int j = 0; j < warbler::numPresetValues; ++j)
            valueTotals[j] += row.values[j];
        divisions += row.lastSyncDivision;
        highPass += row.filterHp;
        lowPass += row.filterLp;
        width += row.width;
        squish += row.squish;
    }
    for (int j = 0; j < warbler::numPresetValues; ++j)
        EXPECT_EQ(valueTotals[j], expectedValueTotals[j]) << warbler::presetValueParameterIds[(size_t)j];
    EXPECT_EQ(divisions, 178);
    EXPECT_EQ(highPass, 10990);
    EXPECT_EQ(lowPass, 258000);
    EXPECT_EQ(width, 2802);
    EXPECT_EQ(squish, 61);
}

// One field of a row, read the way the preset record names it.
struct Field
{
    const char* label;
    // Returns float for every column, so integer and float settings fit one list of expected
    // values. The lambdas below capture nothing, which lets them convert to this plain function
    // pointer.
    float (*read)(const FactoryPreset&);
};
const Field width { parameterId::width, [](const FactoryPreset& r) { return r.width; } };
const Field squish { parameterId::squish, [](const FactoryPreset& r) { return (float)r.squish; } };
const Field filterHp { parameterId::filterHp, [](const FactoryPreset& r) { return r.filterHp; } };
const Field filterLp { parameterId::filterLp, [](const FactoryPreset& r) { return r.filterLp; } };
const Field division { "lastSyncDivision", [](const FactoryPreset& r) { return (float)r.lastSyncDivision; } };
// The index is a template argument because a capturing lambda could not become a function pointer;
// each index gets its own reader.
template <int index>
const Field value { warbler::presetValueParameterIds[index], [](const FactoryPreset& r) { return r.values[index]; } };

TEST(FactoryPresetTable, NamedRowsHoldTheirCharacteristicSettings)
{
    struct Case
    {
        // Counted from 1 as in the preset names, so 37 reads table index 36.
        int number;
        const char* name;
        // May be empty, in which case only the name at that position is checked.
        std::vector<std::pair<Field, float>> settings;
    };
    const Case cases[] {
        { 1, "01 HELLO POND", {} },
        { 5, "05 MONO MATCHBOX", { { width, 0.0f }, { squish, 2.0f } } },
        { 7, "07 DOTTED POSTCARD", { { value<warbler::syncValueIndex>, 8.0f }, { division, 8.0f } } },
        { 32, "32 GHOST NOTEBOOK", { { value<1>, 0.0f }, { value<4>, 100.0f } } }, // echo, memory
        { 35, "35 OPEN SKY", { { filterHp, 20.0f }, { filterLp, 20000.0f }, { squish, 0.0f } } },
        { 36, "36 INFINITY IN A CUP", { { value<1>, 100.0f }, { value<10>, 1.0f } } }, // endless, glideDown3
        { 37, "37 LAST LIGHT ON THE POND", {} },
    };
    for (const auto& c : cases)
    {
        const auto& row = factoryPresets[(size_t)(c.number - 1)];
        EXPECT_STREQ(row.name, c.name);
        for (const auto& [field, expected] : c.settings)
            EXPECT_EQ(field.read(row), expected) << c.name << ": " << field.label;
    }
}

TEST(FactoryPresetTable, ListEntriesCarryFullGlideDepthAndFactoryMark)
{
    for (const auto& tableRow : factoryPresets)
    {
        const auto preset = warbler::makePreset(tableRow);
        EXPECT_TRUE(preset.factory);
        // Compared with a constant, not a table column: every converted row must carry 100.
        EXPECT_EQ(preset.jumpVol, 100.0f);
        EXPECT_EQ(preset.name, juce::String(tableRow.name));
        EXPECT_EQ(preset.squish, tableRow.squish);
        EXPECT_EQ(preset.lastSyncDivision, tableRow.lastSyncDivision);
        for (int j = 0; j < warbler::numPresetValues; ++j)
            EXPECT_EQ(preset.values[(size_t)j], tableRow.values[j]);
    }
}
} // namespace
