// The user file as a shared, possibly hostile resource: things that are not regular files in
// its place, a lock held by someone else or impossible to take, links, leftovers of a killed
// writer, and a reader racing a writer.
#include "PresetFileFixture.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using warbler::UserPresetWrite;

bool makeLink(const juce::File& link, const juce::String& target)
{
    return ::symlink(target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

using HostileUserFile = PresetFileTest;

// Each kind of non-file is read as "no presets" without blocking or filling memory, and a
// SAVE neither writes into it nor moves it: the save fails and reports it.
TEST_F(HostileUserFile, DevicesAndPipesAreNeverReadOrReplaced)
{
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File&)> make;
    };
    const std::vector<Case> cases {
        { "a pipe with no writer",
          [](const juce::File& f) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to a device that reads zeros forever", [](const juce::File& f) { return makeLink(f, "/dev/full"); } },
        { "a link to a device that never ends", [](const juce::File& f) { return makeLink(f, "/dev/zero"); } },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(c.make(file)) << c.what;

        EXPECT_TRUE(warbler::readUserPresets(file).isEmpty()) << c.what;
        EXPECT_EQ(warbler::saveUserPreset(file, userPreset("A")).outcome, UserPresetWrite::failed) << c.what;

        struct stat info
        {
        };
        ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &info), 0) << c.what;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.what << ": replaced by a plain file";
        EXPECT_EQ(filesInFolder().size(), 1) << c.what << ": a backup or temporary was left";
    }
}

TEST_F(HostileUserFile, AFileAboveTheSizeBoundIsNotReadAndIsKeptAsABackup)
{
    writeRaw("<WARBLER_USER_PRESETS><PRESET name=\"Huge\"/></WARBLER_USER_PRESETS>");
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), warbler::maxUserPresetFileBytes + 1), 0); // sparse

    EXPECT_TRUE(warbler::readUserPresets(file).isEmpty());
    EXPECT_TRUE(warbler::saveUserPreset(file, userPreset("Fresh")).written());
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Fresh" }));
    EXPECT_EQ(filesInFolder().size(), 2); // the file and its backup
}

using UserFileLock = PresetFileTest;

TEST_F(UserFileLock, WhileAnotherWriterHoldsItNothingIsWrittenAndTheSaveIsBusy)
{
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Theirs")).written());
    const auto before = file.loadFileAsString();
    {
        const warbler::UserPresetFileLock other(file, 0);
        ASSERT_TRUE(other.isHeld());

        const auto change = warbler::saveUserPreset(file, userPreset("Mine"), 20);
        EXPECT_EQ(change.outcome, UserPresetWrite::busy);
        EXPECT_EQ(namesOf(change.userPresets), juce::StringArray({ "Theirs" })); // what is on disk
        EXPECT_EQ(warbler::deleteUserPreset(file, "Theirs", 0).outcome, UserPresetWrite::busy);
        EXPECT_FALSE(warbler::writeUserPresets(file, {}, 0));
        EXPECT_EQ(file.loadFileAsString(), before);
    }
    EXPECT_TRUE(warbler::saveUserPreset(file, userPreset("Mine")).written());
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Theirs", "Mine" }));
}

// A lock that cannot be taken is a failed save, never an unprotected write.
TEST_F(UserFileLock, ALockFileThatCannotBeOpenedFailsTheSave)
{
    const auto lockFile = warbler::UserPresetFileLock::lockFileFor(file);
    struct Case
    {
        const char* what;
        std::function<bool()> make;
    };
    const std::vector<Case> cases {
        { "a folder in the lock's place", [&] { return lockFile.createDirectory().wasOk(); } },
        { "a link in the lock's place",
          [&] { return makeLink(lockFile, folder.getChildFile("elsewhere.lock").getFullPathName()); } },
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(c.make()) << c.what;

        EXPECT_EQ(warbler::saveUserPreset(file, userPreset("A")).outcome, UserPresetWrite::failed) << c.what;
        EXPECT_FALSE(file.exists()) << c.what;
        EXPECT_FALSE(folder.getChildFile("elsewhere.lock").exists()) << c.what;
    }
}

TEST_F(UserFileLock, AReadOnlyFolderFailsTheSaveAndLeavesTheFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Kept")).written());
    const auto before = file.loadFileAsString();
    const auto folderPath = file.getParentDirectory().getFullPathName().toRawUTF8();
    ASSERT_EQ(::chmod(folderPath, 0555), 0);

    EXPECT_EQ(warbler::saveUserPreset(file, userPreset("Lost?")).outcome, UserPresetWrite::failed);
    ::chmod(folderPath, 0755);
    EXPECT_EQ(file.loadFileAsString(), before);
}

using LinkedUserFile = PresetFileTest;

TEST_F(LinkedUserFile, SavingWritesThroughTheLink)
{
    const auto real = folder.getChildFile("synced").getChildFile("MyPresets.xml");
    ASSERT_TRUE(real.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(makeLink(file, real.getFullPathName())); // dangling until the first save

    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("One")).written());
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Two")).written());

    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(file.getLinkedTarget(), real);
    EXPECT_EQ(namesOf(warbler::readUserPresets(real)), juce::StringArray({ "One", "Two" }));
}

using StaleTemporaries = PresetFileTest;

TEST_F(StaleTemporaries, AreRemovedByTheNextWrite)
{
    writeRaw(warbler::userPresetFileText({ userPreset("Before") }));
    const auto folderOfFile = file.getParentDirectory();
    const auto stale = folderOfFile.getChildFile(".UserPresets.xml.tmp-4242-deadbeef");
    const auto olderStyle = folderOfFile.getChildFile(".UserPresets_temp5ad3c1.xml");
    const auto unrelated = folderOfFile.getChildFile("notes.txt");
    for (const auto& f : { stale, olderStyle, unrelated })
        ASSERT_TRUE(f.replaceWithText("<WARBLER_USER_PRESETS><PRESET name=\"half"));

    // A reader leaves them alone (a writer might be using one); a writer holding the lock knows better.
    (void)warbler::readUserPresets(file);
    EXPECT_TRUE(stale.exists());

    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("After")).written());
    EXPECT_FALSE(stale.exists());
    EXPECT_FALSE(olderStyle.exists());
    EXPECT_TRUE(unrelated.exists());
    EXPECT_EQ(namesOf(warbler::readUserPresets(file)), juce::StringArray({ "Before", "After" }));
}

using ReaderDuringWrites = PresetFileTest;

// The file always holds at least one preset, so a read that finds none has caught the file
// half-replaced (missing, empty or cut off).
TEST_F(ReaderDuringWrites, NeverSeesAHalfReplacedFile)
{
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Always")).written());
    std::atomic<bool> writing { true };
    std::thread writer(
        [&]
        {
            for (int round = 0; round < 300; ++round)
            {
                warbler::saveUserPreset(file, userPreset("Churn", (float)round), 1000);
                warbler::deleteUserPreset(file, "Churn", 1000);
            }
            writing = false;
        });

    int reads = 0, emptyReads = 0;
    while (writing)
    {
        ++reads;
        if (warbler::readUserPresets(file).isEmpty())
            ++emptyReads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(emptyReads, 0) << "of " << reads << " reads";
}
} // namespace
