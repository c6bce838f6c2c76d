/*
 * Ties the 14 slots of a preset's `values` to parameter IDs, compares presets and turns built-in
 * table rows into list entries. Recall and capture walk the ID table and `values` by the same
 * index, so the order here decides which slot each number lands in.
 */
#include "presets/Preset.h"

#include "ParameterIds.h"

namespace warbler
{
// Slots 5 and 6 must stay burn and sync, as burnValueIndex and syncValueIndex point there.
const std::array<const char*, numPresetValues> presetValueParameterIds {
    parameterId::time,     parameterId::echo,       parameterId::mix,        parameterId::pingPong,
    parameterId::memory,   parameterId::burn,       parameterId::sync,       parameterId::glideDown,
    parameterId::glideUp,  parameterId::glideDown2, parameterId::glideDown3, parameterId::glideUp2,
    parameterId::glideUp3, parameterId::output,
};

bool Preset::operator==(const Preset& other) const
{
    // Exact comparison on purpose: a preset read back must be the one written.
    return name == other.name && values == other.values && factory == other.factory &&
           lastSyncDivision == other.lastSyncDivision && juce::exactlyEqual(filterHp, other.filterHp) &&
           juce::exactlyEqual(filterLp, other.filterLp) && juce::exactlyEqual(width, other.width) &&
           squish == other.squish && juce::exactlyEqual(jumpVol, other.jumpVol);
}

Preset makePreset(const FactoryPreset& row)
{
    Preset preset;
    preset.name = juce::String::fromUTF8(row.name);
    // Both arrays hold numPresetValues floats, so the copy fills `values` exactly.
    std::copy(std::begin(row.values), std::end(row.values), preset.values.begin());
    preset.factory = true;
    preset.lastSyncDivision = row.lastSyncDivision;
    preset.filterHp = row.filterHp;
    preset.filterLp = row.filterLp;
    preset.width = row.width;
    preset.squish = row.squish;
    preset.jumpVol = defaultPresetJumpVol;
    return preset;
}
} // namespace warbler
