#pragma once

#include "presets/Preset.h"

#include <juce_core/juce_core.h>

namespace warbler
{
// The editor's preset list: the factory rows in table order, then the user
// presets in file order. Everything here is pure list logic, so the preset bar
// only wires buttons to it.
using PresetList = juce::Array<Preset>;

// Factory rows (marked factory, jumpVol 100) followed by the given user presets.
PresetList makePresetList(const PresetList& userPresets);

// The non-factory entries, in list order.
PresetList userPresetsOf(const PresetList& presets);

// First entry whose name equals `name` ignoring case, or -1. A factory entry
// wins over a user preset of the same name because it comes first.
int findPresetIndex(const PresetList& presets, const juce::String& name);

// First user entry named exactly `name`, or -1.
int findUserPresetByName(const PresetList& presets, const juce::String& name);

// Menu text of an entry: a black circle for factory presets, a white circle for
// user presets, one space, then the name; a user preset that is not in the
// file yet ends in " *".
juce::String presetEntryText(const Preset& preset);

// The name SAVE should store under, from the box's text and the selected index
// (-1 for none). Unedited text of a selected entry means "the same preset": its
// own name for a user preset, an empty name (pick a fresh one) for a factory
// preset. Surrounding white space is dropped.
juce::String chooseSaveName(const juce::String& boxText, int selectedIndex, const PresetList& presets);

// "USER 1", "USER 2", ...: the first that no entry is named, ignoring case.
juce::String firstFreeUserPresetName(const PresetList& presets);

// Stores `preset` (factory flag cleared) among the user presets: overwrites the
// first user entry with the same name ignoring case in place, the name taking
// the new letter case, else appends. Returns the entry's index.
int storeUserPreset(PresetList& presets, const Preset& preset);

// Removes the user preset called `name`: its exact match number `occurrence`
// (0 for the first) when there are that many, else the first exact match,
// else the first match ignoring case. Factory entries are never removed.
// Returns the removed entry's index, or -1 when none matched.
int removeUserPreset(PresetList& presets, const juce::String& name, int occurrence = 0);

// Step helpers for "<" and ">": the index to select from `selectedIndex`
// (-1 for none) in a list of `count` entries, wrapping around; -1 when empty.
int previousPresetIndex(int selectedIndex, int count);
int nextPresetIndex(int selectedIndex, int count);
} // namespace warbler
