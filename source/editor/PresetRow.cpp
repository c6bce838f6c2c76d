// The preset row along the top of the editor: the preset menu, stepping,
// SAVE and DELETE.
#include "PluginEditor.h"

#include "editor/WarblerPalette.h"

void WarblerEditor::configurePresetRow()
{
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

    deletePresetButton.setEnabled(false);
}
