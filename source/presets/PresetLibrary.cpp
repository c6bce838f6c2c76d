/*
 * Keeps the preset list on show in step with a shared file while some edits may still wait to be
 * written. save() and remove() queue an edit in pending, flushPending() tries to write the queue
 * and refreshes onDisk, and rebuildList() then lays whatever is still queued over onDisk to form
 * presets. That order matters: rebuilding first would show the list as it was before the write.
 * retryPending() repeats the same steps for edits left over.
 */
#include "presets/PresetLibrary.h"

#include "presets/PresetName.h"

namespace warbler
{
// The list starts with the factory rows alone; user presets appear once reload() has read the
// file.
PresetLibrary::PresetLibrary(juce::File file) : userFile(std::move(file)), presets(makePresetList({})) {}

PresetLibrary::~PresetLibrary()
{
    if (!pending.empty())
        flushPending(userPresetClickWaitMs);
}

int PresetLibrary::reload(const juce::String& currentName)
{
    onDisk = readUserPresets(userFile);
    rebuildList();
    return findPresetIndex(presets, currentName);
}

bool PresetLibrary::isUserPreset(int index) const
{
    return juce::isPositiveAndBelow(index, presets.size()) && !presets.getReference(index).factory;
}

bool PresetLibrary::apply(const PresetTarget& target, int index, const PresetRecallHooks& hooks) const
{
    if (!juce::isPositiveAndBelow(index, presets.size()))
        return false;
    applyPreset(target, presets.getReference(index), hooks);
    return true;
}

int PresetLibrary::save(const PresetTarget& target, const juce::String& boxText, int selectedIndex)
{
    const auto cleaned = cleanPresetName(chooseSaveName(boxText, selectedIndex, presets));
    const auto name = cleaned.name.trim();
    saveNote = cleaned.shortened ? SaveNote::nameShortened : cleaned.replaced ? SaveNote::nameCleaned : SaveNote::none;

    pending.push_back(
        UserPresetEdit::store(captureCurrentPreset(target.parameters, target.lastSyncDivision.load(), name)));
    const auto change = flushPending(userPresetClickWaitMs);

    const auto shown = rebuildList();
    if (change.refusedStores > 0 || shown.refusedStores > 0)
        saveNote = SaveNote::presetLimitReached;
    const int pendingIndex = shown.lastStored;
    // A successful flush empties pending, so the rebuilt list has no store left to report and the
    // index comes from the write; otherwise it comes from the edit still queued. User index 2 then
    // becomes list index 37 + 2 = 39.
    const int savedUserIndex = change.written() ? change.index : pendingIndex;
    const int savedIndex = savedUserIndex >= 0 ? numFactoryPresets + savedUserIndex : -1;
    if (savedIndex >= 0)
        target.setPresetName(presets.getReference(savedIndex).name);
    return savedIndex;
}

bool PresetLibrary::remove(const PresetTarget& target, int selectedIndex)
{
    if (!isUserPreset(selectedIndex))
        return false;
    saveNote = SaveNote::none;
    // The edit is built from the list as shown, pending saves included, because the index refers
    // to that list: 39 becomes user preset 39 - 37 = 2.
    pending.push_back(UserPresetEdit::remove(userPresetsOf(presets), selectedIndex - numFactoryPresets));
    flushPending(userPresetClickWaitMs);
    rebuildList();
    target.setPresetName({});
    return true;
}

bool PresetLibrary::retryPending(const PresetTarget& target)
{
    if (pending.empty())
        return false;

    const auto before = presets;
    const auto statusBefore = status;
    const auto nameBefore = lastStoredName(rebuildList().lastStored);

    const auto change = flushPending(0);
    const int pendingIndex = rebuildList().lastStored;
    const auto nameAfter = change.written() ? change.name : lastStoredName(pendingIndex);

    // A fresh "USER n" takes the first number free in the file, which another window may
    // have taken meanwhile: the stored name follows the preset.
    if (nameBefore.isNotEmpty() && nameAfter.isNotEmpty() && nameAfter != nameBefore &&
        target.presetName() == nameBefore)
        target.setPresetName(nameAfter);

    // The sizes are compared first because std::equal reads as many entries from before as presets
    // holds. unsaved is compared separately since it is no part of a preset's identity, and a
    // successful write may change nothing else.
    return status != statusBefore || presets.size() != before.size() ||
           !std::equal(presets.begin(), presets.end(), before.begin(),
                       [](const Preset& a, const Preset& b) { return a == b && a.unsaved == b.unsaved; });
}

juce::String PresetLibrary::lastStoredName(int userIndex) const
{
    return userIndex >= 0 ? presets.getReference(numFactoryPresets + userIndex).name : juce::String();
}

UserPresetChange PresetLibrary::flushPending(int lockWaitMs)
{
    auto change = applyUserPresetEdits(userFile, pending, lockWaitMs);
    onDisk = change.userPresets;
    switch (change.outcome)
    {
    case UserPresetWrite::written:
    case UserPresetWrite::unchanged:
        pending.clear();
        status = FileStatus::upToDate;
        break;
    // pending is kept here and on failure, so the next flush sends the same edits again in order.
    case UserPresetWrite::busy:
        status = FileStatus::busy;
        break;
    case UserPresetWrite::failed:
        status = change.lockBlocked ? FileStatus::lockBlocked : FileStatus::failed;
        break;
    }
    return change;
}

UserPresetEditResult PresetLibrary::rebuildList()
{
    auto users = onDisk;
    const auto result = applyUserPresetEdits(users, pending, true);
    presets = makePresetList(users);
    return result;
}
} // namespace warbler
