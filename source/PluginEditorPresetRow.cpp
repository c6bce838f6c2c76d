// The preset row along the top of the editor: the preset menu, stepping,
// SAVE and DELETE.
#include "PluginEditor.h"

#include "editor/WarblerPalette.h"
#include "presets/PresetName.h"

namespace
{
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

    // A change an earlier window left pending is still being retried: say so here too.
    processor.setPendingPresetRetry([this] { retryPendingPresets(); });
    showPresetFileStatus();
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

// The note below the menu: a change still waiting for the file comes first (it is retried
// until the file takes it), then what the last SAVE had to do to its name.
void WarblerEditor::showPresetFileStatus()
{
    using Status = warbler::PresetLibrary::FileStatus;
    using Note = warbler::PresetLibrary::SaveNote;
    const auto show = [this](const juce::String& text, const juce::String& tooltip)
    {
        presetStatusLabel.setText(text, juce::dontSendNotification);
        presetStatusLabel.setTooltip(tooltip);
        presetStatusLabel.setVisible(true);
    };

    switch (presetLibrary.getFileStatus())
    {
    case Status::busy:
        show("FILE BUSY - SAVING SOON",
             "Another window is using the preset file. Your change is kept and saved as soon as it is free, "
             "even if you close this window.");
        processor.retryPendingPresetChangesSoon();
        return;
    case Status::failed:
        show("NOT SAVED - WILL RETRY",
             "The preset file cannot be written (a read-only or full folder). Presets marked * are kept while "
             "the plug-in stays loaded and saved when the folder can be written.");
        processor.retryPendingPresetChangesSoon();
        return;
    case Status::lockBlocked:
        show("NOT SAVED - LOCK BLOCKED",
             "Nothing can be saved: " +
                 warbler::UserPresetFileLock::lockFileFor(presetLibrary.getUserFile()).getFullPathName() +
                 " is a folder or a link, where the preset file's lock must be a plain file. Remove it; presets "
                 "marked * are kept while the plug-in stays loaded and saved then.");
        processor.retryPendingPresetChangesSoon();
        return;
    case Status::upToDate:
        break;
    }

    switch (presetLibrary.getSaveNote())
    {
    case Note::nameShortened:
        show("NAME CUT TO " + juce::String(warbler::maxPresetNameLength) + " CHARACTERS",
             "Preset names hold at most " + juce::String(warbler::maxPresetNameLength) +
                 " characters; the preset was saved under the shortened name.");
        return;
    case Note::nameCleaned:
        show("ODD CHARACTERS REPLACED",
             "Line breaks, tabs and other control characters in the name became spaces, and characters no "
             "file can hold became " +
                 juce::String::charToString((juce::juce_wchar)0xfffd) + ".");
        return;
    case Note::presetLimitReached:
        show("PRESET LIMIT REACHED",
             "The preset file holds at most " + juce::String(warbler::maxUserPresets) +
                 " presets, so this one was not saved. Delete one, or save over an existing name.");
        return;
    case Note::none:
        break;
    }
    presetStatusLabel.setVisible(false);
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
