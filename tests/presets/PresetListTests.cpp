/*
 * Exercises the free functions that build and edit a preset list held in memory, with no file,
 * window or processor. The list is the 37 factory rows followed by the user presets, so user rows
 * begin at index 37 and -1 stands for "no entry". Lookup searches all rows, while storing and
 * removing work on user rows alone. The name functions decide what a save will be called, and the
 * stepping functions move a selection round the list.
 */
#include "presets/PresetList.h"

#include <gtest/gtest.h>

namespace
{
using warbler::Preset;
using warbler::PresetList;

// The time value serves as a tag: tests with equal names tell by it which entry was kept, moved or
// overwritten.
Preset user(const juce::String& name, float time = 300.0f)
{
    Preset preset;
    preset.name = name;
    preset.values[0] = time;
    return preset;
}

// The filled circle marks factory entries and the hollow one user entries. Building them from code
// points keeps the comparison independent of the source file's encoding.
const juce::String blackCircle = juce::String::charToString(0x25cf);
const juce::String whiteCircle = juce::String::charToString(0x25cb);

TEST(PresetList, FactoryRowsComeFirstThenUserPresetsInOrder)
{
    const auto presets = warbler::makePresetList({ user("Mine"), user("Also Mine") });
    ASSERT_EQ(presets.size(), 39);
    EXPECT_EQ(presets[0].name, "01 HELLO POND");
    EXPECT_EQ(presets[36].name, "37 LAST LIGHT ON THE POND");
    EXPECT_TRUE(presets[36].factory);
    EXPECT_EQ(presets[37].name, "Mine");
    EXPECT_FALSE(presets[38].factory);
    EXPECT_EQ(warbler::userPresetsOf(presets).size(), 2);
    EXPECT_EQ(warbler::makePresetList({}).size(), 37);
}

TEST(PresetList, EntryTextsCarryTheFactoryOrUserMarker)
{
    const auto presets = warbler::makePresetList({ user("Mine") });
    EXPECT_EQ(warbler::presetEntryText(presets[0]), blackCircle + " 01 HELLO POND");
    EXPECT_EQ(warbler::presetEntryText(presets[37]), whiteCircle + " Mine");
}

TEST(PresetList, NameLookupIgnoresCaseAndPrefersTheFirstEntry)
{
    // Row 37 also matches the first lookup when case is ignored, but the search runs from the top
    // and stops at factory row 0. "Dub" is at 37 + 1 = 38.
    const auto presets = warbler::makePresetList({ user("01 hello pond"), user("Dub") });
    EXPECT_EQ(warbler::findPresetIndex(presets, "01 HELLO POND"), 0);
    EXPECT_EQ(warbler::findPresetIndex(presets, "dUB"), 38);
    EXPECT_EQ(warbler::findPresetIndex(presets, "nothing"), -1);
    EXPECT_EQ(warbler::findPresetIndex(presets, ""), -1);
}

TEST(PresetList, SaveNameFromTheBoxText)
{
    const auto presets = warbler::makePresetList({ user("Dub") });
    // The selected field is a list index; -1 means no selection and 99 lies past the end, so
    // neither gives a row to compare the text with. An empty expected name tells the saver to pick
    // a fresh one.
    struct Case
    {
        juce::String text;
        int selected;
        juce::String expected;
    };
    const Case cases[] {
        { blackCircle + " 01 HELLO POND", 0, "" },          // unedited factory entry: a fresh name
        { whiteCircle + " Dub", 37, "Dub" },                // unedited user entry: itself
        { "  " + whiteCircle + " Dub \t", 37, "Dub" },      // white space is not an edit
        { whiteCircle + " dub", 37, whiteCircle + " dub" }, // other case is an edit
        { "  New One  ", 37, "New One" },
        { "01 HELLO POND", 0, "01 HELLO POND" }, // typed factory name: a user preset of that name
        { blackCircle + " 01 HELLO POND", -1, blackCircle + " 01 HELLO POND" },
        { "   ", -1, "" },
        { "PRESETS", 99, "PRESETS" },
    };
    // The trimmed text is compared, case included, with the selected row's entry text. A match
    // gives that row's name, or an empty one for a factory row; otherwise the trimmed text itself
    // is the name, even with a marker still in front.
    for (const auto& c : cases)
        EXPECT_EQ(warbler::chooseSaveName(c.text, c.selected, presets), c.expected) << c.text;
}

TEST(PresetList, FreeUserNamesSkipTakenOnesIgnoringCase)
{
    EXPECT_EQ(warbler::firstFreeUserPresetName(warbler::makePresetList({})), "USER 1");
    // "user 1" blocks USER 1 despite its case, and the first gap is used, so the taken USER 3
    // doesn't push the number to 4.
    EXPECT_EQ(warbler::firstFreeUserPresetName(warbler::makePresetList({ user("user 1"), user("USER 3") })), "USER 2");
    EXPECT_EQ(warbler::firstFreeUserPresetName(warbler::makePresetList({ user("USER 1"), user("User 2") })), "USER 3");
}

TEST(PresetList, StoringOverwritesInPlaceIgnoringCaseElseAppends)
{
    auto presets = warbler::makePresetList({ user("Dub", 100.0f), user("Slap", 200.0f) });

    // Returns the index of the stored row: 37 here, because "DUB" replaces "Dub" where it stands.
    EXPECT_EQ(warbler::storeUserPreset(presets, user("DUB", 555.0f)), 37);
    EXPECT_EQ(presets[37].name, "DUB"); // the typed letter case wins
    EXPECT_EQ(presets[37].values[0], 555.0f);
    EXPECT_EQ(presets.size(), 39);

    // A factory name makes a new user preset; the factory row is untouched.
    auto sameAsFactory = user("01 hello pond");
    sameAsFactory.factory = true; // ignored: only user presets are stored
    // Only user rows are searched for a name to overwrite, so the match with row 0 doesn't count
    // and the preset is appended at 37 + 2 = 39.
    EXPECT_EQ(warbler::storeUserPreset(presets, sameAsFactory), 39);
    EXPECT_FALSE(presets[39].factory);
    EXPECT_EQ(presets[0].name, "01 HELLO POND");
    EXPECT_TRUE(presets[0].factory);
}

TEST(PresetList, RemovingPrefersTheExactNameAndNeverTakesFactoryRows)
{
    auto presets = warbler::makePresetList({ user("dub"), user("Dub") });
    // "dub" at 37 comes first, yet the exact spelling at 38 is taken. Once that is gone, "DUB" has
    // no exact match and falls back to the one that differs in case.
    EXPECT_EQ(warbler::removeUserPreset(presets, "Dub"), 38);
    ASSERT_EQ(presets.size(), 38);
    EXPECT_EQ(presets[37].name, "dub");
    EXPECT_EQ(warbler::removeUserPreset(presets, "DUB"), 37);
    EXPECT_EQ(presets.size(), 37);
    EXPECT_EQ(warbler::removeUserPreset(presets, "01 HELLO POND"), -1);
    EXPECT_EQ(presets.size(), 37);
}

TEST(PresetList, RemovingAnOccurrenceTakesThatDuplicateOrFallsBackToTheFirst)
{
    auto presets = warbler::makePresetList({ user("Dub", 1.0f), user("Dub", 2.0f), user("Dub", 3.0f) });
    // Occurrences count from zero, so 1 is the second "Dub" at index 38, and the third moves up
    // into its place. The call after next then finds two left, tagged 1 and 3, and removes the
    // first.
    EXPECT_EQ(warbler::removeUserPreset(presets, "Dub", 1), 38);
    EXPECT_EQ(presets[38].values[0], 3.0f);
    EXPECT_EQ(warbler::removeUserPreset(presets, "Dub", 5), 37); // no sixth: the first
    EXPECT_EQ(presets[37].values[0], 3.0f);
}

TEST(PresetList, SteppingWrapsAroundBothEnds)
{
    // From no selection (-1), stepping forward enters at the first row and stepping back enters at
    // the last.
    EXPECT_EQ(warbler::nextPresetIndex(-1, 37), 0);
    EXPECT_EQ(warbler::nextPresetIndex(36, 37), 0);
    EXPECT_EQ(warbler::nextPresetIndex(5, 37), 6);
    EXPECT_EQ(warbler::previousPresetIndex(-1, 37), 36);
    EXPECT_EQ(warbler::previousPresetIndex(0, 37), 36);
    EXPECT_EQ(warbler::previousPresetIndex(5, 37), 4);
    // An empty list has no row to land on, so the result is -1 whatever the current index is.
    EXPECT_EQ(warbler::nextPresetIndex(-1, 0), -1);
    EXPECT_EQ(warbler::previousPresetIndex(3, 0), -1);
}
} // namespace
