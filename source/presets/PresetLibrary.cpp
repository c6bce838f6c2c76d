#include "presets/PresetLibrary.h"

#include "PluginProcessor.h"

namespace warbler
{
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

bool PresetLibrary::apply(WarblerProcessor& processor, int index, const PresetRecallHooks& hooks) const
{
    if (!juce::isPositiveAndBelow(index, presets.size()))
        return false;
    applyPreset(processor, presets.getReference(index), hooks);
    return true;
}

int PresetLibrary::save(WarblerProcessor& processor, const juce::String& boxText, int selectedIndex)
{
    const auto name = chooseSaveName(boxText, selectedIndex, presets);
    pending.push_back(UserPresetEdit::store(captureCurrentPreset(processor, name)));
    const auto change = flushPending(userPresetClickWaitMs);

    const int pendingIndex = rebuildList();
    const int savedUserIndex = change.written() ? change.index : pendingIndex;
    const int savedIndex = savedUserIndex >= 0 ? numFactoryPresets + savedUserIndex : -1;
    if (savedIndex >= 0)
        processor.setCurrentPresetName(presets.getReference(savedIndex).name);
    return savedIndex;
}

bool PresetLibrary::remove(WarblerProcessor& processor, int selectedIndex)
{
    if (!isUserPreset(selectedIndex))
        return false;
    pending.push_back(UserPresetEdit::remove(userPresetsOf(presets), selectedIndex - numFactoryPresets));
    flushPending(userPresetClickWaitMs);
    rebuildList();
    processor.setCurrentPresetName({});
    return true;
}

bool PresetLibrary::retryPending(WarblerProcessor& processor)
{
    if (pending.empty())
        return false;

    const auto before = presets;
    const auto statusBefore = status;
    const auto nameBefore = lastStoredName(rebuildList());

    const auto change = flushPending(0);
    const int pendingIndex = rebuildList();
    const auto nameAfter = change.written() ? change.name : lastStoredName(pendingIndex);

    // A fresh "USER n" takes the first number free in the file, which another window may
    // have taken meanwhile: the processor's name follows the preset.
    if (nameBefore.isNotEmpty() && nameAfter.isNotEmpty() && nameAfter != nameBefore &&
        processor.getCurrentPresetName() == nameBefore)
        processor.setCurrentPresetName(nameAfter);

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
    case UserPresetWrite::busy:
        status = FileStatus::busy;
        break;
    case UserPresetWrite::failed:
        status = FileStatus::failed;
        break;
    }
    return change;
}

int PresetLibrary::rebuildList()
{
    auto users = onDisk;
    const auto result = applyUserPresetEdits(users, pending, true);
    presets = makePresetList(users);
    return result.lastStored;
}
} // namespace warbler
