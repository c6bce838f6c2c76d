// The preset row along the top of the editor: the preset menu, stepping,
// SAVE and DELETE.
#include "PluginEditor.h"

#include "editor/WarblerPalette.h"

namespace
{
constexpr int presetRetryPeriodMs = 1000;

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
    // Shown only while a change waits for the file, just below the menu (added before the row,
    // which stays the last thing drawn). The window never resizes, so its place is set once here.
    presetStatusLabel.setJustificationType(juce::Justification::centred);
    presetStatusLabel.setFont(warbler::makeFont(lookAndFeel.customTypeface, 12.0f));
    presetStatusLabel.setColour(juce::Label::backgroundColourId, cream.withAlpha((juce::uint8)0xe6));
    presetStatusLabel.setColour(juce::Label::textColourId, ink);
    presetStatusLabel.setColour(juce::Label::outlineColourId, inkWithAlpha(0x99));
    presetStatusLabel.setBounds(74, 43, 198, 15);
    addChildComponent(presetStatusLabel);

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
    const auto storedName = processor.getCurrentPresetName();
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
    presetLibrary.apply(processor.presetTarget(), index, hooks);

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
    const int savedIndex =
        presetLibrary.save(processor.presetTarget(), presetBox.getText(), presetBox.getSelectedItemIndex());
    presets = presetLibrary.getPresets();
    rebuildPresetMenu(savedIndex);
    deletePresetButton.setEnabled(savedIndex >= 0);
    showPresetFileStatus();
}

void WarblerEditor::deleteSelectedPreset()
{
    if (!presetLibrary.remove(processor.presetTarget(), presetBox.getSelectedItemIndex()))
        return;

    presets = presetLibrary.getPresets();
    rebuildPresetMenu(-1);
    deletePresetButton.setEnabled(false);
    showPresetFileStatus();
}

void WarblerEditor::showPresetFileStatus()
{
    using Status = warbler::PresetLibrary::FileStatus;
    const auto status = presetLibrary.getFileStatus();
    if (status == Status::upToDate)
    {
        presetStatusLabel.setVisible(false);
        presetRetry.stopTimer();
        return;
    }

    const bool busy = status == Status::busy;
    presetStatusLabel.setText(busy ? "FILE BUSY - SAVING SOON" : "NOT SAVED - WILL RETRY", juce::dontSendNotification);
    presetStatusLabel.setTooltip(
        busy ? "Another window is using the preset file. Your change is kept and saved as soon as it is free."
             : "The preset file cannot be written (a read-only or full folder). Presets marked * are kept in this "
               "window and saved when the folder can be written.");
    presetStatusLabel.setVisible(true);
    if (!presetRetry.isTimerRunning())
        presetRetry.startTimer(presetRetryPeriodMs);
}

void WarblerEditor::retryPendingPresets()
{
    const auto storedNameBefore = processor.getCurrentPresetName();
    if (!presetLibrary.retryPending(processor.presetTarget()))
        return;

    // Keep what the box shows: the same entry (found again by name, since the list may have
    // gained other windows' presets) and any text the user is typing.
    const int selected = presetBox.getSelectedItemIndex();
    const bool hadEntry = juce::isPositiveAndBelow(selected, presets.size());
    const auto typed = presetBox.getText();
    const bool typing = !hadEntry || typed != warbler::presetEntryText(presets.getReference(selected));

    int reselected = -1;
    if (hadEntry)
    {
        // A fresh "USER n" may have been stored under another number; the stored name followed it.
        const auto& entry = presets.getReference(selected);
        const auto name = entry.name == storedNameBefore ? processor.getCurrentPresetName() : entry.name;
        reselected = entry.factory ? selected : warbler::findUserPresetByName(presetLibrary.getPresets(), name);
    }

    presets = presetLibrary.getPresets();
    rebuildPresetMenu(reselected);
    if (typing && typed.isNotEmpty())
        presetBox.setText(typed, juce::dontSendNotification);
    if (reselected < 0)
        deletePresetButton.setEnabled(false);
    showPresetFileStatus();
}
