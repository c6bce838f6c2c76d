/*
 * Saves and deletes single presets in the shared user file and checks both the returned change and
 * what is then on disk. A save takes just the file and the one preset, so the result is built on
 * what the file holds at that moment and not on a list the caller read earlier. The change carries
 * the outcome, the resulting user presets, and the name and index the preset ended up with. The
 * suites run from naming and overwriting through deletion and several writers at once to files
 * whose content cannot be read.
 */
#include "PresetFileFixture.h"

namespace
{
using warbler::PresetList;

using UserPresetSave = PresetFileTest;

// The automatic name takes the lowest free number, not one past the count or the highest. With
// "USER 1" and "user 3" stored, counting the two presets and adding one would give 3, which is
// taken if case is ignored; the gap gives "USER 2". The new preset is still appended, so its index
// is 2 although 2 is also its number.
TEST_F(UserPresetSave, EmptyNamePicksTheFirstFreeUserNumber)
{
    auto change = warbler::saveUserPreset(file, userPreset(""));
    EXPECT_TRUE(change.written());
    EXPECT_EQ(change.name, "USER 1");
    EXPECT_EQ(change.index, 0);

    warbler::saveUserPreset(file, userPreset("user 3"));
    change = warbler::saveUserPreset(file, userPreset(""));
    EXPECT_EQ(change.name, "USER 2");
    EXPECT_EQ(change.index, 2);
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "USER 1", "user 3", "USER 2" }));
}

// Overwriting keeps the position and replaces everything else, including the spelling of the name.
// "DUB" finds "Dub" at index 0, so the file goes from Dub, Slap to DUB, Slap and the first value
// from 100 to 555. A case-sensitive match would append a third entry instead.
TEST_F(UserPresetSave, SameNameIgnoringCaseOverwritesInPlaceWithTheNewCase)
{
    warbler::saveUserPreset(file, userPreset("Dub", 100.0f));
    warbler::saveUserPreset(file, userPreset("Slap", 200.0f));
    const auto change = warbler::saveUserPreset(file, userPreset("DUB", 555.0f));

    EXPECT_EQ(change.index, 0);
    EXPECT_EQ(change.name, "DUB");
    const auto onDisk = warbler::readUserPresets(file);
    EXPECT_EQ(namesOf(onDisk), juce::StringArray({ "DUB", "Slap" }));
    EXPECT_EQ(onDisk[0].values[0], 555.0f);
    // The returned list must equal a fresh read, because callers rebuild their own list from it
    // without reading the file again.
    EXPECT_EQ(change.userPresets, onDisk);
}

// Factory names are not reserved: the save stores a user preset with the same name and does not
// refuse or rename it. A search by name in the combined list then still answers with the factory
// row at index 0, so the stored copy can't be reached by name alone.
TEST_F(UserPresetSave, FactoryNameBecomesAUserPreset)
{
    const auto change = warbler::saveUserPreset(file, userPreset("01 HELLO POND"));
    EXPECT_EQ(namesOf(change.userPresets), juce::StringArray({ "01 HELLO POND" }));
    EXPECT_FALSE(change.userPresets[0].factory);
    // Reopened with that name stored, the factory row is the one found first.
    EXPECT_EQ(warbler::findPresetIndex(warbler::makePresetList(change.userPresets), "01 HELLO POND"), 0);
}

// A save rewrites the whole file, so presets it does not touch are converted too. Under schema 7
// the v5 value "1" is read as 100, and that 100 has to go out together with the new version
// number. Writing the raw 1 under version 13 would make the next read take it as a burn of 1.
TEST_F(UserPresetSave, RewritingAnOldFileKeepsItsRepairedBurn)
{
    writeRaw("<WARBLER_USER_PRESETS schemaVersion=\"7\"><PRESET name=\"Old\" v5=\"1\"/>"
             "<PRESET name=\"Cold\" v5=\"0\"/></WARBLER_USER_PRESETS>");
    warbler::saveUserPreset(file, userPreset("New"));
    const auto onDisk = warbler::readUserPresets(file);
    ASSERT_EQ(namesOf(onDisk), juce::StringArray({ "Old", "Cold", "New" }));
    EXPECT_EQ(onDisk[0].values[5], 100.0f);
    EXPECT_EQ(onDisk[1].values[5], 0.0f);
    EXPECT_TRUE(file.loadFileAsString().contains("schemaVersion=\"13\""));
}

// The failed change must not look like a partial success: the list shows what is on disk, here
// nothing, and the index is -1 although a preset was to be added.
TEST_F(UserPresetSave, AFolderThatCannotBeMadeFailsTheSaveAndReportsTheFileUnchanged)
{
    ASSERT_TRUE(file.getParentDirectory().getParentDirectory().createDirectory());
    ASSERT_TRUE(file.getParentDirectory().create()); // a plain file where the folder should be
    const auto change = warbler::saveUserPreset(file, userPreset(""));
    EXPECT_EQ(change.outcome, warbler::UserPresetWrite::failed);
    EXPECT_TRUE(change.userPresets.isEmpty());
    EXPECT_EQ(change.index, -1);
    // The file that blocks the folder is not the preset file, so the save must not delete or move
    // it to make room.
    EXPECT_TRUE(file.getParentDirectory().existsAsFile());
}

using UserPresetDelete = PresetFileTest;

// Deleting the middle entry shows that the neighbours on both sides keep their order. The index is
// -1 after a successful delete as well, so success has to be read from written() and not from the
// index.
TEST_F(UserPresetDelete, RemovesOnlyTheNamedPreset)
{
    for (auto name : { "A", "B", "C" })
        warbler::saveUserPreset(file, userPreset(name));
    const auto change = warbler::deleteUserPreset(file, "B");
    EXPECT_TRUE(change.written());
    EXPECT_EQ(change.index, -1);
    EXPECT_EQ(namesOf(change.userPresets), juce::StringArray({ "A", "C" }));
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "A", "C" }));
}

// written() is also false when there was nothing to delete, so false alone does not mean an error.
// The change still returns the current presets, and the file text stays identical. A file that
// does not exist gives the same answer.
TEST_F(UserPresetDelete, UnknownNameLeavesTheFileAlone)
{
    warbler::saveUserPreset(file, userPreset("A"));
    const auto before = file.loadFileAsString();
    const auto change = warbler::deleteUserPreset(file, "Z");
    EXPECT_FALSE(change.written());
    EXPECT_EQ(namesOf(change.userPresets), juce::StringArray({ "A" }));
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_FALSE(warbler::deleteUserPreset(folder.getChildFile("absent.xml"), "A").written());
}

// Two plug-in windows, each holding the list it read when it opened, change
// the one shared file in turn. Every change must survive the other window's
// next write.
using TwoWindows = PresetFileTest;

// Each window replaces its list with the one its own save returns. That is how window B learns of
// "From A", and how window A, whose list had no "From B", gets it with its next save.
TEST_F(TwoWindows, PresetsSavedInEitherWindowBothSurvive)
{
    warbler::saveUserPreset(file, userPreset("Old"));
    auto windowA = warbler::makePresetList(warbler::readUserPresets(file));
    auto windowB = warbler::makePresetList(warbler::readUserPresets(file));

    windowA = warbler::makePresetList(warbler::saveUserPreset(file, userPreset("From A")).userPresets);
    windowB = warbler::makePresetList(warbler::saveUserPreset(file, userPreset("From B")).userPresets);
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Old", "From A", "From B" }));
    EXPECT_EQ(namesOf(warbler::userPresetsOf(windowB)), juce::StringArray({ "Old", "From A", "From B" }));

    windowA = warbler::makePresetList(warbler::saveUserPreset(file, userPreset("From A again")).userPresets);
    EXPECT_EQ(namesOf(warbler::userPresetsOf(windowA)),
              juce::StringArray({ "Old", "From A", "From B", "From A again" }));
}

// The free number must be looked up in the file at the time of the save. If both windows chose
// from the empty list they had at the start, both would pick "USER 1" and the second save would
// overwrite the first. The values 100 and 200 show that two separate presets are stored.
TEST_F(TwoWindows, AutomaticNamesDoNotCollide)
{
    const auto a = warbler::saveUserPreset(file, userPreset("", 100.0f));
    const auto b = warbler::saveUserPreset(file, userPreset("", 200.0f));
    EXPECT_EQ(a.name, "USER 1");
    EXPECT_EQ(b.name, "USER 2");
    const auto onDisk = warbler::readUserPresets(file);
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0].values[0], 100.0f);
    EXPECT_EQ(onDisk[1].values[0], 200.0f);
}

TEST_F(TwoWindows, ADeleteInOneWindowIsNotUndoneByASaveInTheOther)
{
    for (auto name : { "Keep", "Drop" })
        warbler::saveUserPreset(file, userPreset(name));
    const auto windowB = warbler::makePresetList(warbler::readUserPresets(file)); // still lists "Drop"

    warbler::deleteUserPreset(file, "Drop");
    const auto change = warbler::saveUserPreset(file, userPreset("New in B"));
    // The old list still has both names, so "Drop" can be absent from the saved result only
    // because the save started from the file.
    EXPECT_EQ(warbler::userPresetsOf(windowB).size(), 2);
    EXPECT_EQ(namesOf(change.userPresets), juce::StringArray({ "Keep", "New in B" }));
}

// The names run from W0-0 to W5-2, all different, so 6 writers with 3 rounds must leave 18
// presets. A save that read the list before another writer's change and wrote it back afterwards
// would lose an entry and lower the count.
TEST_F(TwoWindows, ConcurrentSavesFromManyThreadsAllLand)
{
    constexpr int writers = 6;
    juce::OwnedArray<juce::Thread> threads;
    struct Writer : juce::Thread
    {
        Writer(juce::File f, int n) : juce::Thread("preset writer"), target(f), number(n) {}
        void run() override
        {
            // Each waits for the lock as long as it takes (a window would keep the change
            // pending and retry instead).
            for (int round = 0; round < 3; ++round)
                allWritten =
                    warbler::saveUserPreset(
                        target, PresetFileTest::userPreset("W" + juce::String(number) + "-" + juce::String(round)),
                        60000)
                        .written() &&
                    allWritten;
        }
        juce::File target;
        int number;
        // Written by the thread alone and read by the test after the thread has ended, so it needs
        // no lock. In run() the save stands to the left of &&: the other way round, one failure
        // would skip the remaining saves.
        bool allWritten = true;
    };
    for (int i = 0; i < writers; ++i)
        threads.add(new Writer(file, i))->startThread();
    // Both the flags and the file are final only when every writer has finished, so this wait has
    // to come before the checks.
    for (auto* thread : threads)
        ASSERT_TRUE(thread->waitForThreadToExit(20000));
    for (auto* thread : threads)
        EXPECT_TRUE(static_cast<Writer*>(thread)->allWritten);
    EXPECT_EQ(warbler::readUserPresets(file).size(), writers * 3);
}

using UnreadableFile = PresetFileTest;

// Covers two ways to be unreadable: XML that is cut off, and well-formed XML with a foreign root.
// Both read as empty, so a save that simply wrote its list would destroy the content; the original
// has to be set aside first, unchanged.
TEST_F(UnreadableFile, IsKeptAsABackupBeforeTheFirstSave)
{
    for (const auto& original : { juce::String("<WARBLER_USER_PRESETS><PRESET name=\"half"),
                                  juce::String("<SOMETHING_ELSE><PRESET name=\"A\"/></SOMETHING_ELSE>") })
    {
        folder.deleteRecursively();
        writeRaw(original);
        EXPECT_TRUE(warbler::readUserPresets(file).isEmpty());

        const auto change = warbler::saveUserPreset(file, userPreset("Fresh"));
        EXPECT_TRUE(change.written());
        EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Fresh" }));

        const auto files = filesInFolder();
        ASSERT_EQ(files.size(), 2) << original;
        // The order of the folder listing is not relied on: the backup is whichever of the two is
        // not the preset file.
        const auto backup = files[0] == file ? files[1] : files[0];
        EXPECT_TRUE(backup.getFileName().startsWith("UserPresets-unreadable-")) << backup.getFileName();
        EXPECT_EQ(backup.getFileExtension(), ".xml");
        EXPECT_EQ(backup.loadFileAsString(), original);

        // Once the file is readable again, later saves make no more backups.
        warbler::saveUserPreset(file, userPreset("Second"));
        EXPECT_EQ(filesInFolder().size(), 2);
    }
}

// A delete finds no such preset in a broken file and therefore has nothing to write, so it makes
// no backup either. An empty file has no content worth keeping and is simply replaced. The final
// count of one file covers both halves, as a backup made by the delete would still be there.
TEST_F(UnreadableFile, DeleteLeavesItUntouchedAndEmptyFilesNeedNoBackup)
{
    const juce::String broken = "<<<";
    writeRaw(broken);
    EXPECT_FALSE(warbler::deleteUserPreset(file, "A").written());
    EXPECT_EQ(file.loadFileAsString(), broken);

    writeRaw("");
    EXPECT_TRUE(warbler::saveUserPreset(file, userPreset("A")).written());
    EXPECT_EQ(filesInFolder().size(), 1);
}
} // namespace
