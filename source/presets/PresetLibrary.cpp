#include "presets/PresetLibrary.h"

#include "PluginProcessor.h"

namespace warbler
{
PresetLibrary::PresetLibrary(juce::File file) : userFile(std::move(file)), presets(makePresetList({})) {}

int PresetLibrary::reload(const juce::String& currentName)
{
    presets = makePresetList(readUserPresets(userFile));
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
    const auto change = saveUserPreset(userFile, captureCurrentPreset(processor, name));
    presets = makePresetList(change.userPresets);
    processor.setCurrentPresetName(change.name);
    return numFactoryPresets + change.index;
}

bool PresetLibrary::remove(WarblerProcessor& processor, int selectedIndex)
{
    if (!isUserPreset(selectedIndex))
        return false;
    const auto change = deleteUserPreset(userFile, presets.getReference(selectedIndex).name);
    presets = makePresetList(change.userPresets);
    processor.setCurrentPresetName({});
    return true;
}
} // namespace warbler
