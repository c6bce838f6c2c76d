#pragma once

#include "presets/PresetRecall.h"
#include "presets/UserPresetFile.h"

#include <vector>

namespace warbler
{
// What the editor's preset bar works on: the list it shows (factory rows, then
// the user presets) and the operations behind its buttons. The bar keeps the
// combo box in step with `getPresets()` and the indices returned here; the
// shared file's locking, naming and refresh rules live below this line.
//
// SAVE and DELETE never block the window for long: when the file is busy
// (another instance holds its lock) or cannot be written (a read-only or full
// folder), the change is kept pending, shown in the list (a saved preset
// marked unsaved) and written by a later retryPending(). The processor owns
// its library, so pending changes outlive the window that made them.
class PresetLibrary
{
public:
    enum class FileStatus
    {
        upToDate,    // nothing pending
        busy,        // pending: another instance is using the file
        failed,      // pending: the file or its folder cannot be written
        lockBlocked, // pending: a folder or link stands where the file's lock goes
    };

    // What the last SAVE had to do to the name or refuse, for the window to tell.
    enum class SaveNote
    {
        none,
        nameShortened,      // cut to maxPresetNameLength characters
        nameCleaned,        // characters no name may hold were replaced
        presetLimitReached, // a new name, and the file already holds maxUserPresets
    };

    explicit PresetLibrary(juce::File userFile = defaultUserPresetFile());
    // A last try to write what is still pending, when the window closes.
    ~PresetLibrary();

    // Rebuilds the list from the table and the user file (plus what is still
    // pending); returns the index of the first entry named `currentName`
    // ignoring case, or -1.
    int reload(const juce::String& currentName);

    const PresetList& getPresets() const noexcept { return presets; }
    const juce::File& getUserFile() const noexcept { return userFile; }
    bool isUserPreset(int index) const;

    // Recalls entry `index` (see applyPreset). Returns false, changing
    // nothing, when the index is not an entry.
    bool apply(const PresetTarget& target, int index, const PresetRecallHooks& hooks = {}) const;

    // SAVE: stores the target's current settings under the name the box text
    // implies (a fresh "USER n" for an unedited factory entry), names the
    // target's preset after it and returns the saved entry's index in the
    // refreshed list (written or pending).
    int save(const PresetTarget& target, const juce::String& boxText, int selectedIndex);

    // DELETE: removes the selected user preset (the entry shown at that
    // position) from the file and the list and clears the target's preset
    // name. Returns false, changing nothing, for no selection or a factory entry.
    bool remove(const PresetTarget& target, int selectedIndex);

    FileStatus getFileStatus() const noexcept { return status; }
    // Set by save(), cleared by remove().
    SaveNote getSaveNote() const noexcept { return saveNote; }
    bool hasPendingChanges() const noexcept { return !pending.empty(); }

    // Tries the pending changes again without waiting. Returns true when the
    // list or the status changed (the window then redraws its menu). A fresh
    // "USER n" that had to take another number renames the target's preset.
    bool retryPending(const PresetTarget& target);

private:
    // Tries to write the pending edits; they stay pending unless written.
    UserPresetChange flushPending(int lockWaitMs);
    // The list shown: factory rows, then the file's presets with the pending
    // edits applied.
    UserPresetEditResult rebuildList();
    juce::String lastStoredName(int userIndex) const;

    juce::File userFile;
    PresetList onDisk; // the user presets as last read
    std::vector<UserPresetEdit> pending;
    FileStatus status = FileStatus::upToDate;
    SaveNote saveNote = SaveNote::none;
    PresetList presets;

    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
} // namespace warbler
