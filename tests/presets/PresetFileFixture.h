#pragma once

#include "presets/UserPresetFile.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

// A private folder per test so no test ever touches the user's real preset file.
class PresetFileTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        folder = makePrivateTestFolder("newtlark-presets-test");
        ASSERT_TRUE(folder.isDirectory());
        file = folder.getChildFile("Oxbend Plugins").getChildFile("Warbler").getChildFile("UserPresets.xml");
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeRaw(const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(text));
    }

    static warbler::Preset userPreset(const juce::String& name, float time = 300.0f)
    {
        warbler::Preset preset;
        preset.name = name;
        preset.values[0] = time;
        return preset;
    }

    static juce::StringArray namesOf(const warbler::PresetList& presets)
    {
        juce::StringArray names;
        for (const auto& preset : presets)
            names.add(preset.name);
        return names;
    }

    // Every file beside the preset file except its lock, hidden ones included (a
    // temporary left behind shows here).
    juce::Array<juce::File> filesInFolder() const
    {
        auto files =
            file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        files.removeFirstMatchingValue(warbler::UserPresetFileLock::lockFileFor(file));
        return files;
    }

    juce::File folder;
    juce::File file;
};
