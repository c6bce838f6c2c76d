// What a window does when its SAVE or DELETE cannot reach the file at once, and which entry
// DELETE removes when names repeat.
#include "PluginProcessor.h"
#include "PresetFileFixture.h"
#include "presets/PresetLibrary.h"

#include <optional>

namespace
{
using Status = warbler::PresetLibrary::FileStatus;
constexpr int firstUser = warbler::numFactoryPresets;

class PendingChangeTest : public PresetFileTest
{
protected:
    // Makes the file's lock impossible to take (a folder stands in its place) or possible again.
    void breakLock(bool broken) const
    {
        const auto lockFile = warbler::UserPresetFileLock::lockFileFor(file);
        lockFile.deleteRecursively();
        if (broken)
            ASSERT_TRUE(lockFile.createDirectory().wasOk());
        else
            ASSERT_FALSE(lockFile.exists());
    }

    WarblerProcessor processor;
};

TEST_F(PendingChangeTest, ASaveThatCannotBeWrittenStaysMarkedAndIsWrittenWhenPossible)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    for (const bool busy : { true, false })
    {
        file.deleteFile();
        warbler::PresetLibrary library(file);
        library.reload("");

        std::optional<warbler::UserPresetFileLock> otherWindow;
        if (busy)
            otherWindow.emplace(file, 0);
        else
            breakLock(true);

        const int index = library.save(processor.presetTarget(), "Kept", -1);
        ASSERT_EQ(index, firstUser) << "busy " << busy;
        const auto& shown = library.getPresets().getReference(index);
        EXPECT_EQ(shown.name, "Kept");
        EXPECT_TRUE(shown.unsaved);
        EXPECT_TRUE(warbler::presetEntryText(shown).endsWith(" *"));
        EXPECT_EQ(library.getFileStatus(), busy ? Status::busy : Status::lockBlocked);
        EXPECT_EQ(processor.getCurrentPresetName(), "Kept");
        EXPECT_FALSE(file.exists());

        // Still impossible: nothing changes, the change stays pending.
        EXPECT_FALSE(library.retryPending(processor.presetTarget()));
        EXPECT_TRUE(library.hasPendingChanges());

        if (busy)
            otherWindow.reset();
        else
            breakLock(false);
        EXPECT_TRUE(library.retryPending(processor.presetTarget()));
        EXPECT_EQ(library.getFileStatus(), Status::upToDate);
        EXPECT_FALSE(library.hasPendingChanges());
        EXPECT_FALSE(library.getPresets().getReference(firstUser).unsaved);
        EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Kept" }));
    }
}

TEST_F(PendingChangeTest, PendingChangesApplyInOrderOverWhatOthersSavedMeanwhile)
{
    warbler::PresetLibrary library(file);
    library.reload("");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    breakLock(true);

    const int first = library.save(processor.presetTarget(), "", -1); // a fresh "USER n"
    EXPECT_EQ(library.getPresets().getReference(first).name, "USER 1");
    const int doomed = library.save(processor.presetTarget(), "Doomed", -1);
    EXPECT_TRUE(library.remove(processor.presetTarget(), doomed));
    library.save(processor.presetTarget(), "", -1);
    EXPECT_EQ(namesOf(warbler::userPresetsOf(library.getPresets())), juce::StringArray({ "USER 1", "USER 2" }));

    // Another window saves its own "USER 1" while ours cannot be written.
    breakLock(false);
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("USER 1", 999.0f)).written());
    breakLock(true);
    EXPECT_TRUE(library.retryPending(processor.presetTarget())); // not written, but the list now shows theirs
    EXPECT_EQ(namesOf(warbler::userPresetsOf(library.getPresets())),
              juce::StringArray({ "USER 1", "USER 2", "USER 3" }));
    EXPECT_EQ(processor.getCurrentPresetName(), "USER 3");

    breakLock(false);
    EXPECT_TRUE(library.retryPending(processor.presetTarget()));
    const auto onDisk = warbler::readUserPresets(file);
    EXPECT_EQ(namesOf(onDisk), juce::StringArray({ "USER 1", "USER 2", "USER 3" }));
    EXPECT_EQ(onDisk.getReference(0).values[0], 999.0f); // theirs, not overwritten by our fresh name
    EXPECT_EQ(namesOf(warbler::userPresetsOf(library.getPresets())), namesOf(onDisk));
    // The preset the window first named "USER 2" was stored as "USER 3".
    EXPECT_EQ(processor.getCurrentPresetName(), "USER 3");
}

TEST_F(PendingChangeTest, ClosingTheWindowMakesALastAttempt)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    {
        warbler::PresetLibrary library(file);
        library.reload("");
        {
            const warbler::UserPresetFileLock otherWindow(file, 0);
            library.save(processor.presetTarget(), "Late", -1);
            ASSERT_EQ(library.getFileStatus(), Status::busy);
        }
    }
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Late" }));
}

using DeleteDuplicate = PendingChangeTest;

// A hand-edited file can hold one name twice: DELETE takes the entry the window shows.
TEST_F(DeleteDuplicate, RemovesTheShownEntryByPositionOrByItsOccurrenceOfTheName)
{
    struct Case
    {
        const char* what;
        int shownPosition;                // among the user presets the window lists
        juce::StringArray savedMeanwhile; // by another window, before DELETE
        std::vector<float> remainingTimes;
    };
    const std::vector<Case> cases {
        { "second of two, file unchanged", 1, {}, { 1.0f, 3.0f } },
        { "first of two, file unchanged", 0, {}, { 2.0f, 3.0f } },
        { "second of two, file changed since", 1, { "Other" }, { 1.0f, 3.0f, 50.0f } },
    };

    for (const auto& c : cases)
    {
        writeRaw(warbler::userPresetFileText(
            { userPreset("Dub", 1.0f), userPreset("Dub", 2.0f), userPreset("Slap", 3.0f) }));
        warbler::PresetLibrary library(file);
        library.reload("");
        for (const auto& name : c.savedMeanwhile)
            ASSERT_TRUE(warbler::saveUserPreset(file, userPreset(name, 50.0f)).written());

        ASSERT_TRUE(library.remove(processor.presetTarget(), firstUser + c.shownPosition)) << c.what;
        std::vector<float> times;
        for (const auto& preset : warbler::readUserPresets(file))
            times.push_back(preset.values[0]);
        EXPECT_EQ(times, c.remainingTimes) << c.what;
    }
}
} // namespace
