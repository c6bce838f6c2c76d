#pragma once

#include "ParameterTable.h"
#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <array>

namespace warbler
{
// Parameter IDs of the 14 entries of `Preset::values`, in their order.
extern const std::array<const char*, numPresetValues> presetValueParameterIds;

inline constexpr int burnValueIndex = 5;
inline constexpr int syncValueIndex = 6;

// Defaults of a preset field that a user preset file does not state: the
// parameters' own defaults, and the division TIME SYNC starts from.
inline constexpr int defaultPresetSyncDivision = defaultRememberedSyncDivision;
inline constexpr float defaultPresetFilterHp = parameterDefault(parameterId::filterHp);
inline constexpr float defaultPresetFilterLp = parameterDefault(parameterId::filterLp);
inline constexpr float defaultPresetWidth = parameterDefault(parameterId::width);
inline constexpr int defaultPresetSquish = (int)parameterDefault(parameterId::squish);
inline constexpr float defaultPresetJumpVol = parameterDefault(parameterId::jumpVol);

inline constexpr int minPresetSyncDivision = firstSyncDivision;
inline constexpr int maxPresetSyncDivision = lastSyncDivision;
inline constexpr int minPresetSquish = 0;
inline constexpr int maxPresetSquish = parameterSpec(parameterId::squish).choiceCount - 1;

// One entry of the editor's preset list: a factory row or a user preset, all
// values plain (milliseconds, percent, decibels, hertz, 0/1, choice indices).
struct Preset
{
    juce::String name; // display name, without the menu's marker
    std::array<float, numPresetValues> values {};
    bool factory = false;
    int lastSyncDivision = defaultPresetSyncDivision;
    float filterHp = defaultPresetFilterHp;
    float filterLp = defaultPresetFilterLp;
    float width = defaultPresetWidth;
    int squish = defaultPresetSquish;
    float jumpVol = defaultPresetJumpVol;
    // Shown in the window but not yet in the user file (a SAVE that could not
    // be written yet). Not part of the preset's identity or of the file.
    bool unsaved = false;

    bool operator==(const Preset& other) const;
    bool operator!=(const Preset& other) const { return !(*this == other); }
};

// A factory row as a list entry: marked factory, jumpVol at full depth.
Preset makePreset(const FactoryPreset& row);
} // namespace warbler
