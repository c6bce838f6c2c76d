/*
 * Runs PresetLibrary against a preset file in a private folder, with a WarblerProcessor supplying
 * the settings that are saved and receiving the ones that are applied. Each test reloads the
 * library before acting on it by list index, then checks the result in up to three places: the
 * library's own list, the currentPresetName property in the processor's state, and the file read
 * back from disk. User rows start right after the 37 factory rows, so the first saved preset has
 * index 37.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "PresetFileFixture.h"
#include "presets/PresetLibrary.h"
#include "support/PlainValues.h"

namespace parameterId = warbler::parameterId;

namespace
{
using PresetLibraryTest = PresetFileTest;

// Returns the raw var rather than a string, so a property that was never set or has been removed
// (void) can be told from an empty name.
juce::var currentName(const WarblerProcessor& processor)
{
    return processor.parameters.state.getProperty("currentPresetName");
}

TEST_F(PresetLibraryTest, WithoutAUserFileListsTheFactoryPresetsAndSelectsNothing)
{
    warbler::PresetLibrary library(file);
    // An empty name and an unknown one both select nothing. The match two lines below ignores
    // letter case and gives a zero-based index, so preset 37 is 36.
    EXPECT_EQ(library.reload(""), -1);
    EXPECT_EQ(library.getPresets().size(), warbler::numFactoryPresets);
    EXPECT_EQ(library.reload("no such preset"), -1);
    EXPECT_EQ(library.reload("37 last light on the pond"), 36);
    EXPECT_FALSE(library.isUserPreset(0));
}

TEST_F(PresetLibraryTest, SavingOverAnUneditedFactoryEntryMakesANewUserPreset)
{
    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    ASSERT_TRUE(library.apply(processor.presetTarget(), 0));
    // Moves time away from the applied preset, so finding 410 in the saved entry proves that save
    // captures the live settings and doesn't copy the selected row.
    setPlainValue(processor.parameters, parameterId::time, 410.0f);

    const auto boxText = warbler::presetEntryText(library.getPresets()[0]);
    const auto index = library.save(processor.presetTarget(), boxText, 0);
    ASSERT_EQ(index, 37);
    const auto& saved = library.getPresets().getReference(index);
    EXPECT_EQ(saved.name, "USER 1");
    EXPECT_TRUE(library.isUserPreset(index));
    EXPECT_EQ(saved.values[0], 410.0f);
    EXPECT_EQ(currentName(processor), "USER 1");
    EXPECT_EQ(library.getPresets()[0].name, "01 HELLO POND"); // the factory row is untouched

    // Unedited again, from the factory row: the next free number.
    EXPECT_EQ(library.getPresets()[library.save(processor.presetTarget(), boxText, 0)].name, "USER 2");
}

TEST_F(PresetLibraryTest, SavingAUserEntryOverwritesItInPlace)
{
    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    const auto first = library.save(processor.presetTarget(), "Dub", -1);
    library.save(processor.presetTarget(), "Slap", -1);

    setPlainValue(processor.parameters, parameterId::echo, 77.0f);
    // This text is exactly what row 37 shows, so save takes it as "store over this entry" and the
    // index and the size of 39 (37 + 2) stay put.
    const auto unedited = warbler::presetEntryText(library.getPresets()[first]);
    EXPECT_EQ(library.save(processor.presetTarget(), unedited, first), first);
    EXPECT_EQ(library.getPresets().size(), 39);
    EXPECT_EQ(library.getPresets()[first].values[1], 77.0f);

    // Typed text without the marker is trimmed and matched ignoring case, so it still lands on
    // "Dub" at 37, which takes the new spelling.
    EXPECT_EQ(library.save(processor.presetTarget(), "  dUB ", first), first);
    EXPECT_EQ(library.getPresets()[first].name, "dUB");
    EXPECT_EQ(currentName(processor), "dUB");
    EXPECT_EQ(library.getPresets().size(), 39);
}

TEST_F(PresetLibraryTest, DeleteTakesOnlyUserPresetsAndClearsTheName)
{
    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    const auto index = library.save(processor.presetTarget(), "Gone soon", -1);

    // No selection, a factory row and an index past the end are all refused before the current
    // name is cleared.
    EXPECT_FALSE(library.remove(processor.presetTarget(), -1));
    EXPECT_FALSE(library.remove(processor.presetTarget(), 3));
    EXPECT_FALSE(library.remove(processor.presetTarget(), 99));
    EXPECT_EQ(currentName(processor), "Gone soon");

    EXPECT_TRUE(library.remove(processor.presetTarget(), index));
    EXPECT_EQ(library.getPresets().size(), warbler::numFactoryPresets);
    EXPECT_TRUE(currentName(processor).isVoid());
    EXPECT_TRUE(warbler::readUserPresets(file).isEmpty());
}

TEST_F(PresetLibraryTest, ApplyingANonEntryChangesNothing)
{
    WarblerProcessor processor;
    warbler::PresetLibrary library(file);
    library.reload("");
    const auto before = warbler::captureCurrentPreset(processor.parameters, processor.lastSyncDivision);
    EXPECT_FALSE(library.apply(processor.presetTarget(), -1));
    // With no user file the list ends at index 36, so 37 is the first index past it.
    EXPECT_FALSE(library.apply(processor.presetTarget(), warbler::numFactoryPresets));
    EXPECT_EQ(warbler::captureCurrentPreset(processor.parameters, processor.lastSyncDivision), before);
    EXPECT_TRUE(currentName(processor).isVoid());
}

TEST_F(PresetLibraryTest, TwoWindowsKeepEachOthersPresets)
{
    WarblerProcessor first, second;
    warbler::PresetLibrary windowA(file), windowB(file);
    // Both lists are loaded before either window saves. B therefore gets 38 and not 37 only
    // because its save first takes in what A put in the file.
    windowA.reload("");
    windowB.reload("");

    windowA.save(first.presetTarget(), "From A", -1);
    const auto fromB = windowB.save(second.presetTarget(), "From B", -1);
    EXPECT_EQ(fromB, 38); // B's list now shows A's preset too
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "From A", "From B" }));

    // A deletes its own preset from its stale list; B's preset stays.
    EXPECT_TRUE(windowA.remove(first.presetTarget(), 37));
    EXPECT_EQ(namesOf(warbler::userPresetsOf(windowA.getPresets())), juce::StringArray({ "From B" }));
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "From B" }));
}
} // namespace
