/*
 * Moves settings between a Preset and a plug-in instance, in both directions. Recall writes
 * parameters, sync division and name in a fixed order and calls the hooks between steps, so a hook
 * finds the earlier values already written; capture reads the settings back into a new preset. An
 * ID the tree does not know is skipped on recall and replaced by a fallback on capture.
 */
#include "presets/PresetRecall.h"

#include "ParameterIds.h"
#include "ParameterWrites.h"

namespace warbler
{
namespace
{
// The parameters the recall sets each inside one gesture, after squish, in this order.
struct GesturedValue
{
    const char* id;
    // Pointer to member, so one loop can read a different field of the preset for each ID.
    float Preset::*field;
};
constexpr GesturedValue gesturedValues[] {
    { parameterId::width, &Preset::width },
    { parameterId::jumpVol, &Preset::jumpVol },
    { parameterId::filterHp, &Preset::filterHp },
    { parameterId::filterLp, &Preset::filterLp },
};

void setInsideGesture(juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter != nullptr)
        setPlainValueInOneGesture(*parameter, plainValue);
}

float rawValue(const juce::AudioProcessorValueTreeState& parameters, const char* id, float fallback)
{
    const auto* value = parameters.getRawParameterValue(id);
    return value != nullptr ? value->load() : fallback;
}
} // namespace

void applyPreset(const PresetTarget& target, const Preset& preset, const PresetRecallHooks& hooks)
{
    auto& parameters = target.parameters;

    for (int j = 0; j < numPresetValues; ++j)
        if (auto* parameter = parameters.getParameter(presetValueParameterIds[(size_t)j]))
            setPlainValue(*parameter, preset.values[(size_t)j]);

    const auto squish = juce::jlimit(minPresetSquish, maxPresetSquish, preset.squish);
    setInsideGesture(parameters.getParameter(parameterId::squish), static_cast<float>(squish));
    if (hooks.squishApplied)
        hooks.squishApplied();

    for (const auto& gestured : gesturedValues)
        setInsideGesture(parameters.getParameter(gestured.id), preset.*(gestured.field));

    // Limited here because the atomic, unlike a parameter, has no range of its own: 0 is stored as
    // 1 and 12 as 8.
    target.lastSyncDivision.exchange(
        juce::jlimit(minPresetSyncDivision, maxPresetSyncDivision, preset.lastSyncDivision));
    if (hooks.timingApplied)
        hooks.timingApplied();

    target.setPresetName(preset.name);
}

Preset captureCurrentPreset(const juce::AudioProcessorValueTreeState& parameters, int rememberedSyncDivision,
                            const juce::String& name)
{
    Preset preset;
    preset.name = name;
    preset.factory = false;
    for (int j = 0; j < numPresetValues; ++j)
        preset.values[(size_t)j] = rawValue(parameters, presetValueParameterIds[(size_t)j], 0.0f);

    // Raw values are floats even for choices, so the index is rounded rather than cut: 1.9999
    // gives 2.
    preset.squish = juce::roundToInt(rawValue(parameters, parameterId::squish, defaultPresetSquish));
    preset.width = rawValue(parameters, parameterId::width, defaultPresetWidth);
    preset.jumpVol = rawValue(parameters, parameterId::jumpVol, defaultPresetJumpVol);
    preset.filterHp = rawValue(parameters, parameterId::filterHp, defaultPresetFilterHp);
    preset.filterLp = rawValue(parameters, parameterId::filterLp, defaultPresetFilterLp);

    // Index 0 is "FREE" and names no division, so the remembered one is kept; index 3 gives
    // division 3.
    const auto sync = juce::roundToInt(preset.values[(size_t)syncValueIndex]);
    preset.lastSyncDivision =
        sync >= minPresetSyncDivision ? juce::jmin(sync, maxPresetSyncDivision) : rememberedSyncDivision;
    return preset;
}
} // namespace warbler
