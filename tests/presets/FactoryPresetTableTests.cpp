#include "presets/FactoryPresets.h"
#include "presets/Preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
using warbler::FactoryPreset;
using warbler::factoryPresets;

struct Range
{
    const char* id;
    float low;
    float high;
};

// Plain ranges of the 14 main parameters, in `values` order.
constexpr Range valueRanges[warbler::numPresetValues] {
    { "time", 80.0f, 800.0f },  { "echo", 0.0f, 100.0f },     { "mix", 0.0f, 100.0f },      { "pingPong", 0.0f, 1.0f },
    { "memory", 0.0f, 100.0f }, { "burn", 0.0f, 100.0f },     { "sync", 0.0f, 8.0f },       { "glideDown", 0.0f, 1.0f },
    { "glideUp", 0.0f, 1.0f },  { "glideDown2", 0.0f, 1.0f }, { "glideDown3", 0.0f, 1.0f }, { "glideUp2", 0.0f, 1.0f },
    { "glideUp3", 0.0f, 1.0f }, { "output", -24.0f, 6.0f },
};

bool isWhole(float value)
{
    return std::isfinite(value) && juce::exactlyEqual(value, std::round(value));
}

TEST(FactoryPresetTable, HasThirtySevenUniqueNamesNumberedByPosition)
{
    ASSERT_EQ(factoryPresets.size(), 37u);
    std::set<std::string> names;
    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        const std::string name = factoryPresets[i].name;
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
        EXPECT_LT(row.filterHp, row.filterLp);
        EXPECT_GE(row.width, 0.0f);
        EXPECT_LE(row.width, 100.0f);
        EXPECT_GE(row.squish, 0);
        EXPECT_LE(row.squish, 3);
        EXPECT_EQ(row.values[13], 0.0f) << "factory presets keep output at 0 dB";
    }
}

TEST(FactoryPresetTable, RememberedDivisionFollowsSyncOrIsQuarterWhenFree)
{
    for (const auto& row : factoryPresets)
    {
        SCOPED_TRACE(row.name);
        const int sync = static_cast<int>(row.values[warbler::syncValueIndex]);
        EXPECT_EQ(row.lastSyncDivision, sync >= 1 ? sync : 5);
    }
}

TEST(FactoryPresetTable, AtMostOneGlideSwitchIsOn)
{
    for (const auto& row : factoryPresets)
    {
        float glidesOn = 0.0f;
        for (int j = 7; j <= 12; ++j)
            glidesOn += row.values[j];
        EXPECT_LE(glidesOn, 1.0f) << row.name;
    }
}

// Column totals taken from the printed table: a mistyped digit in any row
// changes its column's total.
TEST(FactoryPresetTable, ColumnTotalsMatchThePrintedTable)
{
    const double expectedValueTotals[warbler::numPresetValues] { 12990, 2024, 1321, 22, 1259, 1623, 128,
                                                                 4,     3,    3,    2,  2,    2,    0 };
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

const FactoryPreset& row(int number)
{
    return factoryPresets[(size_t)(number - 1)];
}

TEST(FactoryPresetTable, NamedRowsHoldTheirCharacteristicSettings)
{
    EXPECT_STREQ(row(1).name, "01 HELLO POND");
    EXPECT_STREQ(row(37).name, "37 LAST LIGHT ON THE POND");

    EXPECT_STREQ(row(5).name, "05 MONO MATCHBOX");
    EXPECT_EQ(row(5).width, 0.0f);
    EXPECT_EQ(row(5).squish, 2);

    EXPECT_STREQ(row(35).name, "35 OPEN SKY");
    EXPECT_EQ(row(35).filterHp, 20.0f);
    EXPECT_EQ(row(35).filterLp, 20000.0f);
    EXPECT_EQ(row(35).squish, 0);

    EXPECT_STREQ(row(7).name, "07 DOTTED POSTCARD");
    EXPECT_EQ(row(7).values[warbler::syncValueIndex], 8.0f);
    EXPECT_EQ(row(7).lastSyncDivision, 8);

    EXPECT_STREQ(row(32).name, "32 GHOST NOTEBOOK");
    EXPECT_EQ(row(32).values[1], 0.0f);   // echo
    EXPECT_EQ(row(32).values[4], 100.0f); // memory

    EXPECT_STREQ(row(36).name, "36 INFINITY IN A CUP");
    EXPECT_EQ(row(36).values[1], 100.0f); // endless repeats
    EXPECT_EQ(row(36).values[10], 1.0f);  // glideDown3
}

TEST(FactoryPresetTable, ListEntriesCarryFullGlideDepthAndFactoryMark)
{
    for (const auto& tableRow : factoryPresets)
    {
        const auto preset = warbler::makePreset(tableRow);
        EXPECT_TRUE(preset.factory);
        EXPECT_EQ(preset.jumpVol, 100.0f);
        EXPECT_EQ(preset.name, juce::String(tableRow.name));
        EXPECT_EQ(preset.squish, tableRow.squish);
        EXPECT_EQ(preset.lastSyncDivision, tableRow.lastSyncDivision);
        for (int j = 0; j < warbler::numPresetValues; ++j)
            EXPECT_EQ(preset.values[(size_t)j], tableRow.values[j]);
    }
}
} // namespace
