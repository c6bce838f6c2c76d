#include "PluginProcessor.h"
#include "StandaloneSettingsFile.h"
#include "UserFolders.h"
#include "presets/UserPresetFile.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Outcome = warbler::SettingsFileCheck::Outcome;

class StandaloneSettingsFile : public ::testing::Test
{
protected:
    juce::File folder = makePrivateTestFolder("newtlark-settings");
    juce::File file = folder.getChildFile("Newtlark.settings");

    void SetUp() override { ASSERT_TRUE(folder.isDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // The options the Standalone gives JUCE, pointed at this test's folder.
    juce::PropertiesFile::Options options() const
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "Newtlark";
        o.filenameSuffix = ".settings";
        o.folderName = folder.getFullPathName();
        return o;
    }

    juce::Array<juce::File> backups() const
    {
        return folder.findChildFiles(juce::File::findFilesAndDirectories, false, "Newtlark-unreadable-*.settings");
    }
};

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String nested(int levels)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    text.preallocateBytes((size_t)levels * 8 + 64);
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    for (int i = 0; i < levels; ++i)
        text << "</a>";
    return text + "</PROPERTIES>";
}

// What JUCE's own reader cannot survive (a processing instruction inside the
// root makes it spin, deep nesting overflows its stack), its binary form with
// a count it would loop over, and what is no settings file at all: each is
// moved aside untouched, so JUCE then starts from nothing and the user keeps
// the file.
TEST_F(StandaloneSettingsFile, WhatJuceCannotReadSafelyIsSetAsideBeforeItReadsIt)
{
    juce::MemoryBlock binaryWithHugeCount;
    {
        juce::MemoryOutputStream out(binaryWithHugeCount, false);
        out.writeInt((int)juce::ByteOrder::littleEndianInt("PROP"));
        out.writeInt(0x7fffffff);
    }
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "processing instruction inside the root",
          bytesOf("<?xml version=\"1.0\"?><PROPERTIES><?spin me?></PROPERTIES>") },
        { "100000 levels of nesting", bytesOf(nested(100000)) },
        { "binary form with a huge count", binaryWithHugeCount },
        { "cut-off XML", bytesOf("<PROPERTIES><VALUE name=\"a\" val=\"") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& old : backups())
            old.deleteRecursively();
        ASSERT_TRUE(file.replaceWithData(c.bytes.getData(), c.bytes.getSize()));

        const auto check = warbler::setAsideUnreadableSettingsFile(file);
        ASSERT_EQ(check.outcome, Outcome::setAside);
        EXPECT_FALSE(file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE(check.backup.loadFileAsData(kept));
        EXPECT_EQ(kept, c.bytes);
        EXPECT_TRUE(warbler::describeSettingsFileCheck(file, check).contains(check.backup.getFileName()));

        juce::PropertiesFile settings(options());
        EXPECT_TRUE(settings.isValidFile());
        EXPECT_TRUE(settings.getAllProperties().getAllKeys().isEmpty());
    }
}

// A FIFO in the file's place would block JUCE's reader until some writer came.
TEST_F(StandaloneSettingsFile, AFifoInItsPlaceIsMovedAsideWithoutBeingOpened)
{
    ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto check = warbler::setAsideUnreadableSettingsFile(file);
    ASSERT_EQ(check.outcome, Outcome::setAside);
    struct stat status
    {
    };
    ASSERT_EQ(::lstat(check.backup.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_FALSE(file.exists());
}

// Whatever JUCE writes there must pass the check, or the settings would be
// lost at the next start: random keys and values (any text, XML values, the
// processor's saved state as JUCE's base64 form) written by JUCE are kept.
TEST_F(StandaloneSettingsFile, WhatJuceWritesIsKeptAndReadBackWhole)
{
    EXPECT_EQ(warbler::setAsideUnreadableSettingsFile(file).outcome, Outcome::absent);

    WarblerProcessor processor;
    processor.setCurrentPresetName(juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9&\"<"), 60));
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    juce::Random random(2027);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        file.deleteFile();
        juce::StringPairArray written;
        {
            juce::PropertiesFile settings(options());
            settings.setValue("filterState", state.toBase64Encoding());
            written.set("filterState", state.toBase64Encoding());
            auto device = std::make_unique<juce::XmlElement>("DEVICESETUP");
            device->setAttribute("deviceType", "ALSA");
            device->setAttribute("audioOutputDeviceName",
                                 juce::String::fromUTF8("Carte son \xe2\x80\x94 \xf0\x9f\x8e\xb8"));
            settings.setValue("audioSetup", device.get());
            written.set("audioSetup", settings.getValue("audioSetup"));
            for (int i = 0; i < 12; ++i)
            {
                juce::String key = "key" + juce::String(i), value;
                const int length = random.nextInt(300);
                for (int j = 0; j < length; ++j)
                {
                    auto c = (juce::juce_wchar)(1 + random.nextInt(0x10ffff));
                    if (c >= 0xd800 && c < 0xe000)
                        c = '&';
                    value += juce::String::charToString(c);
                }
                settings.setValue(key, value);
                written.set(key, value);
            }
            ASSERT_TRUE(settings.save());
        }
        const auto before = file.loadFileAsString();

        ASSERT_EQ(warbler::setAsideUnreadableSettingsFile(file).outcome, Outcome::readable);
        EXPECT_EQ(file.loadFileAsString(), before);
        EXPECT_TRUE(backups().isEmpty());

        juce::PropertiesFile settings(options());
        for (const auto& key : written.getAllKeys())
            EXPECT_EQ(settings.getValue(key), written[key]) << key;
    }
}

// An empty or relative HOME is no home: the per-user files are then found
// through the user database, never at the filesystem root or below the
// folder a program happened to start in.
class HomeFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        previous = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    }
    void TearDown() override
    {
        if (previous)
            setenv("HOME", previous->c_str(), 1);
        else
            unsetenv("HOME");
    }
    std::optional<std::string> previous;
};

TEST_F(HomeFolder, EmptyOrRelativeHomeCountsAsUnset)
{
    const auto* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const juce::File fromDatabase(juce::CharPointer_UTF8(entry->pw_dir));

    for (const char* home : { "", "relative/home", "." })
    {
        SCOPED_TRACE(juce::String("HOME=\"") + home + "\"");
        setenv("HOME", home, 1);
        EXPECT_EQ(warbler::userHomeFolder(), fromDatabase);
        EXPECT_EQ(warbler::defaultUserPresetFile(),
                  fromDatabase.getChildFile(".config/Oxbend Plugins/Warbler/UserPresets.xml"));
    }

    setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(warbler::userHomeFolder(), juce::File("/somewhere/else"));
    EXPECT_EQ(warbler::defaultUserPresetFile(),
              juce::File("/somewhere/else/.config/Oxbend Plugins/Warbler/UserPresets.xml"));
}
} // namespace
