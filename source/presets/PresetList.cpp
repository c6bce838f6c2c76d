/*
 * Builds the preset list and does the searching, naming, storing and removing on it, without
 * touching files or parameters. Storing and removing go through findUserPresetIndex(), which skips
 * factory rows, so neither can overwrite or delete one. Indices are positions in the list passed
 * in, which may hold user presets alone.
 */
#include "presets/PresetList.h"

namespace warbler
{
namespace
{
constexpr juce::juce_wchar factoryMarker = 0x25cf; // black circle
constexpr juce::juce_wchar userMarker = 0x25cb;    // white circle
const juce::String userNamePrefix { "USER " };
const juce::String unsavedMark { " *" };

// The user entry named `name` that comes after `skip` others of that name, or -1.
int findUserPresetIndex(const PresetList& presets, const juce::String& name, bool ignoreCase, int skip = 0)
{
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& entry = presets.getReference(i);
        if (entry.factory)
            continue;
        // `skip` drops only on a name match, because && stops earlier otherwise. With skip 1 the
        // first match lowers it to 0 and the second is returned.
        if ((ignoreCase ? entry.name.equalsIgnoreCase(name) : entry.name == name) && skip-- == 0)
            return i;
    }
    return -1;
}
} // namespace

PresetList makePresetList(const PresetList& userPresets)
{
    PresetList presets;
    presets.ensureStorageAllocated(numFactoryPresets + userPresets.size());
    for (const auto& row : factoryPresets)
        presets.add(makePreset(row));
    presets.addArray(userPresets);
    return presets;
}

PresetList userPresetsOf(const PresetList& presets)
{
    PresetList users;
    for (const auto& entry : presets)
        if (!entry.factory)
            users.add(entry);
    return users;
}

int findPresetIndex(const PresetList& presets, const juce::String& name)
{
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference(i).name.equalsIgnoreCase(name))
            return i;
    return -1;
}

int findUserPresetByName(const PresetList& presets, const juce::String& name)
{
    return findUserPresetIndex(presets, name, false);
}

juce::String presetEntryText(const Preset& preset)
{
    return juce::String::charToString(preset.factory ? factoryMarker : userMarker) + " " + preset.name +
           (preset.unsaved ? unsavedMark : juce::String());
}

juce::String chooseSaveName(const juce::String& boxText, int selectedIndex, const PresetList& presets)
{
    auto name = boxText.trim();
    if (juce::isPositiveAndBelow(selectedIndex, presets.size()))
    {
        const auto& selected = presets.getReference(selectedIndex);
        // Unedited text still carries the menu's marker, so the whole entry text is compared;
        // anything else is taken as a typed name.
        if (name == presetEntryText(selected))
            name = selected.factory ? juce::String() : selected.name;
    }
    return name;
}

juce::String firstFreeUserPresetName(const PresetList& presets)
{
    // Ends because the list is finite. Gaps are reused: with "USER 1" and "USER 3" taken, the
    // result is "USER 2".
    for (int number = 1;; ++number)
    {
        auto candidate = userNamePrefix + juce::String(number);
        if (findPresetIndex(presets, candidate) < 0)
            return candidate;
    }
}

int storeUserPreset(PresetList& presets, const Preset& preset)
{
    auto stored = preset;
    stored.factory = false;

    const auto existing = findUserPresetIndex(presets, stored.name, true);
    if (existing >= 0)
    {
        presets.set(existing, stored);
        return existing;
    }
    presets.add(stored);
    return presets.size() - 1;
}

int removeUserPreset(PresetList& presets, const juce::String& name, int occurrence)
{
    // A negative occurrence counts as 0; passed on as it is, it would never meet the `skip-- == 0`
    // test.
    auto index = findUserPresetIndex(presets, name, false, juce::jmax(0, occurrence));
    if (index < 0)
        index = findUserPresetIndex(presets, name, false);
    if (index < 0)
        index = findUserPresetIndex(presets, name, true);
    if (index >= 0)
        presets.remove(index);
    return index;
}

int previousPresetIndex(int selectedIndex, int count)
{
    if (count <= 0)
        return -1;
    if (selectedIndex < 0)
        return count - 1;
    // Adding count - 1 keeps the sum from going negative: in 40 entries, index 0 gives 39 % 40 =
    // 39. No selection is handled above, since -1 would give 38 here.
    return (selectedIndex + count - 1) % count;
}

int nextPresetIndex(int selectedIndex, int count)
{
    if (count <= 0)
        return -1;
    if (selectedIndex < 0)
        return 0;
    return (selectedIndex + count + 1) % count;
}
} // namespace warbler
