// The preset row along the top of the editor: the preset menu, stepping,
// SAVE and DELETE.
#include "PluginEditor.h"

#include "editor/WarblerPalette.h"

namespace
{
const juce::Identifier currentPresetNameProperty { "currentPresetName" };

// Where editors keep their user presets while a ScopedUserPresetFile lives; empty otherwise.
juce::File& userPresetFileOverride()
{
    static juce::File file;
    return file;
}
} // namespace

WarblerEditor::ScopedUserPresetFile::ScopedUserPresetFile(const juce::File& file) : previous(userPresetFileOverride())
{
    userPresetFileOverride() = file;
}

WarblerEditor::ScopedUserPresetFile::~ScopedUserPresetFile()
{
    userPresetFileOverride() = previous;
}

juce::File WarblerEditor::chosenUserPresetFile()
{
    const auto& overridden = userPresetFileOverride();
    return overridden != juce::File() ? overridden : warbler::defaultUserPresetFile();
}

juce::File WarblerEditor::userPresetFile() const
{
    return presetLibrary.getUserFile();
}

void WarblerEditor::configurePresetRow()
{
    presetBox.setTitle("PRESET");
    previousPresetButton.setTitle("PREVIOUS PRESET");
    nextPresetButton.setTitle("NEXT PRESET");
    presetBox.setEditableText(true);
    presetBox.setTextWhenNothingSelected("PRESETS");
    presetBox.setColour(juce::ComboBox::backgroundColourId, cream.withAlpha((juce::uint8)0xe6));
    presetBox.setColour(juce::ComboBox::textColourId, ink);
    presetBox.setColour(juce::ComboBox::outlineColourId, inkWithAlpha(0x99));
    presetBox.setColour(juce::ComboBox::arrowColourId, ink);
    addAndMakeVisible(presetBox);

    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton })
    {
        button->setColour(juce::TextButton::buttonColourId, cream.withAlpha((juce::uint8)0xe6));
        button->setColour(juce::TextButton::buttonOnColourId, peach);
        button->setColour(juce::TextButton::textColourOffId, ink);
        button->setColour(juce::TextButton::textColourOnId, ink);
        addAndMakeVisible(button);
    }

    // The file is read only here: a window shows what was on disk when it opened, plus its
    // own saves and deletes (each of which brings in what other windows stored meanwhile).
    const auto storedName = processor.parameters.state.getProperty(currentPresetNameProperty).toString();
    const int selectedIndex = presetLibrary.reload(storedName);
    presets = presetLibrary.getPresets();
    rebuildPresetMenu(selectedIndex);

    presetBox.onChange = [this] { applySelectedPreset(); };
    previousPresetButton.onClick = [this] { stepPreset(false); };
    nextPresetButton.onClick = [this] { stepPreset(true); };
    savePresetButton.onClick = [this] { saveCurrentPreset(); };
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };

    // Even a selected user preset needs a fresh choice before it can be deleted.
    deletePresetButton.setEnabled(false);
}

void WarblerEditor::rebuildPresetMenu(int selectedIndex)
{
    presetBox.clear(juce::dontSendNotification);

    for (int j = 0; j < presets.size(); ++j)
        presetBox.addItem(warbler::presetEntryText(presets.getReference(j)), j + 1);

    const int selectedId = juce::isPositiveAndBelow(selectedIndex, presets.size()) ? selectedIndex + 1 : 0;
    presetBox.setSelectedId(selectedId, juce::dontSendNotification);
}

void WarblerEditor::applySelectedPreset()
{
    // Typed text that names no entry selects nothing: there is nothing to recall or delete.
    const int index = presetBox.getSelectedItemIndex();
    if (!juce::isPositiveAndBelow(index, presets.size()))
    {
        deletePresetButton.setEnabled(false);
        return;
    }

    warbler::PresetRecallHooks hooks;
    hooks.squishApplied = [this] { showSquishMode(); };
    hooks.timingApplied = [this] { refreshTiming(); };
    presetLibrary.apply(processor, index, hooks);

    deletePresetButton.setEnabled(presetLibrary.isUserPreset(index));
}

void WarblerEditor::stepPreset(bool forward)
{
    const int count = presets.size();
    if (count == 0)
        return;

    const int current = presetBox.getSelectedItemIndex();
    const int target =
        forward ? warbler::nextPresetIndex(current, count) : warbler::previousPresetIndex(current, count);

    // Synchronous, so the stepped-to preset is already applied when the click returns.
    presetBox.setSelectedId(target + 1, juce::sendNotificationSync);
}

void WarblerEditor::saveCurrentPreset()
{
    const int savedIndex = presetLibrary.save(processor, presetBox.getText(), presetBox.getSelectedItemIndex());
    presets = presetLibrary.getPresets();
    rebuildPresetMenu(savedIndex);
    deletePresetButton.setEnabled(true);
}

void WarblerEditor::deleteSelectedPreset()
{
    if (!presetLibrary.remove(processor, presetBox.getSelectedItemIndex()))
        return;

    presets = presetLibrary.getPresets();
    rebuildPresetMenu(-1);
    deletePresetButton.setEnabled(false);
}
