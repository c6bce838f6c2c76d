/*
 * Gives the command-line tool its preset lookup, preset recall and error output, as thin wrappers
 * over the plug-in's own preset code.
 */
#include "ToolSupport.h"

#include "PresetNames.h"

#include "PluginProcessor.h"
#include "presets/PresetRecall.h"
#include "presets/UserPresetFile.h"

#include <iostream>

namespace newtlark
{
warbler::PresetList loadPresetList()
{
    return warbler::makePresetList(warbler::readUserPresets(warbler::defaultUserPresetFile()));
}

std::optional<warbler::Preset> findNamedPreset(const juce::String& name, juce::String& error)
{
    // The list is built afresh for this call and gone after it, so the match is returned as a
    // copy.
    const auto presets = loadPresetList();
    const int index = findPresetByAnyName(presets, name, error);
    if (index < 0)
        return std::nullopt;
    return presets[index];
}

void applyPresetToProcessor(WarblerProcessor& processor, const warbler::Preset& preset)
{
    warbler::applyPreset(processor.presetTarget(), preset);
}

void printError(const juce::String& message)
{
    std::cerr << "newtlark: " << message << std::endl;
}
} // namespace newtlark
