#pragma once

#include "presets/PresetList.h"

#include <juce_core/juce_core.h>

namespace warbler
{
// The user preset file shared by every instance of the plug-in on the
// computer: "UserPresets.xml" in "Oxbend Plugins/Warbler" under the user's
// application data folder. Every function takes the file explicitly so tests
// (and tools) can point it elsewhere.
juce::File defaultUserPresetFile();

// The user presets stored in `file`, in file order. A missing file, a folder
// in its place, broken XML or a foreign root all give an empty list.
PresetList readUserPresets(const juce::File& file);

// Outcome of a change to the file: the user presets now on disk (what the
// window should show), the index of the saved entry among them (-1 for a
// delete or when nothing was stored) and its stored name.
struct UserPresetChange
{
    PresetList userPresets;
    int index = -1;
    juce::String name;
    bool written = false; // false when the file could not be replaced
};

// SAVE: re-reads the file under the shared lock, stores `preset` in it
// (an empty name picks the first free "USER n", counting factory names; an
// existing user preset of the same name ignoring case is overwritten in place
// and takes the new letter case) and writes the file back. Other windows'
// presets saved since this window opened survive.
UserPresetChange saveUserPreset(const juce::File& file, const Preset& preset);

// DELETE: re-reads the file under the shared lock, removes the preset called
// `name` (exact match first, else ignoring case) and writes the file back.
UserPresetChange deleteUserPreset(const juce::File& file, const juce::String& name);

// Replaces the file with exactly these user presets (factory entries are
// skipped), under the shared lock. Prefer saveUserPreset / deleteUserPreset,
// which keep other windows' changes.
bool writeUserPresets(const juce::File& file, const PresetList& presets);

// Text of the file for these presets: JUCE's default XML text format.
juce::String userPresetFileText(const PresetList& presets);
} // namespace warbler
