#pragma once

#include "UntrustedXml.h"
#include "presets/PresetList.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace warbler
{
// The user preset file shared by every instance of the plug-in on the
// computer: "UserPresets.xml" in "Oxbend Plugins/Warbler" under the user's
// application data folder. Every function takes the file explicitly so tests
// (and tools) can point it elsewhere.
juce::File defaultUserPresetFile();

// Larger files are not read: the preset file's XML bound, which leaves room
// for thousands of presets while keeping a wrong file (a disk image, a log)
// from filling memory.
inline constexpr juce::int64 maxUserPresetFileBytes = (juce::int64)userPresetFileXmlLimits.maxBytes;

// How long a window's click may wait for another instance to finish with the
// file before the change is kept pending instead. Short enough that the
// window never feels stuck.
inline constexpr int userPresetClickWaitMs = 150;

// The most presets the program writes to the file. A SAVE of a new name into a
// full file is refused (overwriting a preset of the same name still works);
// with names of at most maxPresetNameLength characters the fullest file stays
// well within the reader's bounds, which take four times as many presets.
inline constexpr int maxUserPresets = 1000;

// The user presets stored in `file`, in file order. A missing file, a folder
// in its place, anything but a regular file (a device, a pipe), a file above
// the size bound, broken XML or a foreign root all give an empty list.
PresetList readUserPresets(const juce::File& file);

// One change a window asks of the file.
struct UserPresetEdit
{
    enum class Kind
    {
        store,  // SAVE `preset`; an empty name picks the first free "USER n" in the file
        remove, // DELETE the entry the window showed at `position` called `name`
    };

    Kind kind = Kind::store;
    Preset preset;
    juce::String name;
    int position = -1;            // among the window's user presets
    juce::StringArray shownNames; // the window's user presets when DELETE was pressed

    // The preset's name is cleaned (see cleanPresetName).
    static UserPresetEdit store(const Preset& preset);
    static UserPresetEdit remove(const PresetList& shownUserPresets, int position);
};

// Applies one edit to a list of user presets, the way the file applies it:
// a store overwrites the first user entry of the same name ignoring case in
// place (the name taking the new letter case) or appends, unless the list
// already holds maxUserPresets entries; a remove takes the
// entry at its position when the list still matches what the window showed,
// else the same occurrence of its exact name (the second "Dub" stays the
// second), else the first exact match, else the first ignoring case. Returns
// the stored entry's index, or -1 (a remove, nothing matched, or a store
// refused because the list is full).
int applyUserPresetEdit(PresetList& userPresets, const UserPresetEdit& edit);

// Applies `edits` in order (see applyUserPresetEdit). `lastStored` is the
// index of the last stored entry after all of them (-1 when none, or when a
// later edit removed it); stored entries are marked unsaved on request.
struct UserPresetEditResult
{
    int lastStored = -1;
    bool changed = false;
    int refusedStores = 0; // stores of a new name into a full list
};
UserPresetEditResult applyUserPresetEdits(PresetList& userPresets, const std::vector<UserPresetEdit>& edits,
                                          bool markStoredUnsaved);

enum class UserPresetWrite
{
    written,   // the file now holds the change
    unchanged, // nothing to write (a delete of a preset no longer there)
    busy,      // another instance holds the file's lock: nothing written
    failed,    // the lock or the file cannot be written (read-only or full folder, not a file): nothing written
};

// Outcome of a change to the file: the user presets now on disk (what the
// window should show once nothing is pending), the index of the last stored
// entry among them (-1 when none) and its stored name.
struct UserPresetChange
{
    PresetList userPresets;
    int index = -1;
    juce::String name;
    UserPresetWrite outcome = UserPresetWrite::failed;
    int refusedStores = 0;    // stores refused because the file already holds maxUserPresets
    bool lockBlocked = false; // failed because a folder, link or other non-file stands where the lock goes

    bool written() const noexcept { return outcome == UserPresetWrite::written; }
};

// Re-reads the file under its lock, applies `edits` in order and writes the
// file back, waiting at most `lockWaitMs` for the lock. Other windows' presets
// saved meanwhile survive; nothing is ever written without the lock. The file
// is replaced in one rename, so readers see the old or the new file, never
// half of one; a symlink is written through; temporaries left by a writer that
// was killed are removed; an unreadable file is kept as a dated backup.
UserPresetChange applyUserPresetEdits(const juce::File& file, const std::vector<UserPresetEdit>& edits,
                                      int lockWaitMs = userPresetClickWaitMs);

// SAVE and DELETE (by name: exact match first, else ignoring case) as single
// edits, for callers without a window's list.
UserPresetChange saveUserPreset(const juce::File& file, const Preset& preset, int lockWaitMs = userPresetClickWaitMs);
UserPresetChange deleteUserPreset(const juce::File& file, const juce::String& name,
                                  int lockWaitMs = userPresetClickWaitMs);

// Replaces the file with exactly these user presets (factory entries are
// skipped), under the lock. Prefer the edits above, which keep other windows'
// changes.
bool writeUserPresets(const juce::File& file, const PresetList& presets, int lockWaitMs = userPresetClickWaitMs);

// Text of the file for these presets: JUCE's default XML text format, names
// cleaned. Every writer checks the text against the reader's bounds before
// writing it, so nothing written is ever refused when read back.
juce::String userPresetFileText(const PresetList& presets);

// The exclusive lock every writer of the file takes: an flock on a hidden
// file beside the preset file, in the same (the user's own) folder. A lock
// whose file cannot be opened is never taken, so the caller reports a failed
// save instead of writing unprotected. Released when this object goes, or by
// the system when the process dies.
class UserPresetFileLock
{
public:
    UserPresetFileLock(const juce::File& presetFile, int waitMs);
    ~UserPresetFileLock();

    bool isHeld() const noexcept { return outcome == UserPresetWrite::written; }
    // True when the lock could not be opened because something other than a
    // regular file (a folder, a symbolic link, a device) stands at its path.
    bool isBlocked() const noexcept { return blocked; }
    // written when held; busy or failed otherwise.
    UserPresetWrite getOutcome() const noexcept { return outcome; }

    static juce::File lockFileFor(const juce::File& presetFile);

private:
    int descriptor = -1;
    UserPresetWrite outcome = UserPresetWrite::failed;
    bool blocked = false;

    JUCE_DECLARE_NON_COPYABLE(UserPresetFileLock)
};
} // namespace warbler
