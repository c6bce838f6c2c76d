#pragma once

#include "presets/PresetRecall.h"
#include "presets/UserPresetFile.h"

class WarblerProcessor;

namespace warbler
{
// What the editor's preset bar works on: the list it shows (factory rows, then
// the user presets) and the operations behind its buttons. The bar keeps the
// combo box in step with `getPresets()` and the indices returned here; the
// shared file's locking, naming and refresh rules live below this line.
class PresetLibrary
{
public:
    explicit PresetLibrary(juce::File userFile = defaultUserPresetFile());

    // Rebuilds the list from the table and the user file; returns the index of
    // the first entry named `currentName` ignoring case, or -1.
    int reload(const juce::String& currentName);

    const PresetList& getPresets() const noexcept { return presets; }
    const juce::File& getUserFile() const noexcept { return userFile; }
    bool isUserPreset(int index) const;

    // Recalls entry `index` (see applyPreset). Returns false, changing
    // nothing, when the index is not an entry.
    bool apply(WarblerProcessor& processor, int index, const PresetRecallHooks& hooks = {}) const;

    // SAVE: stores the processor's current settings under the name the box
    // text implies (a fresh "USER n" for an unedited factory entry), names the
    // processor's preset after it and returns the saved entry's index in the
    // refreshed list.
    int save(WarblerProcessor& processor, const juce::String& boxText, int selectedIndex);

    // DELETE: removes the selected user preset from the file and the list and
    // clears the processor's preset name. Returns false, changing nothing, for
    // no selection or a factory entry.
    bool remove(WarblerProcessor& processor, int selectedIndex);

private:
    juce::File userFile;
    PresetList presets;
};
} // namespace warbler
