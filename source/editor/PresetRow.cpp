#include "editor/PresetRow.h"

#include "editor/WarblerPalette.h"
#include "presets/PresetName.h"

namespace warbler
{
namespace
{
// Where editors keep their user presets while a ScopedUserPresetFile lives; empty otherwise.
juce::File& userPresetFileOverride()
{
    static juce::File file;
    return file;
}

juce::File chosenUserPresetFile()
{
    const auto& overridden = userPresetFileOverride();
    return overridden != juce::File() ? overridden : defaultUserPresetFile();
}
} // namespace

ScopedUserPresetFile::ScopedUserPresetFile(const juce::File& file) : previous(userPresetFileOverride())
{
    userPresetFileOverride() = file;
}

ScopedUserPresetFile::~ScopedUserPresetFile()
{
    userPresetFileOverride() = previous;
}

PresetRow::PresetRow(WarblerProcessor& p, const WarblerLookAndFeel& lookAndFeel, juce::Component& window,
                     PresetRecallHooks hooks)
    : processor(p), windowHooks(std::move(hooks)), presetLibrary(p.userPresetLibrary(chosenUserPresetFile()))
{
    // Shown only while a change waits for the file, just below the menu (added before the row,
    // which stays the last thing drawn). The window never resizes, so its place is set once here.
    presetStatusLabel.setJustificationType(juce::Justification::centred);
    presetStatusLabel.setFont(makeFont(lookAndFeel.customTypeface, 12.0f));
    presetStatusLabel.setColour(juce::Label::backgroundColourId, cream.withAlpha((juce::uint8)0xe6));
    presetStatusLabel.setColour(juce::Label::textColourId, ink);
    presetStatusLabel.setColour(juce::Label::outlineColourId, inkWithAlpha(0x99));
    presetStatusLabel.setBounds(74, 43, 198, 15);
    window.addChildComponent(presetStatusLabel);

    presetBox.setTitle("PRESET");
    previousPresetButton.setTitle("PREVIOUS PRESET");
    nextPresetButton.setTitle("NEXT PRESET");
    presetBox.setEditableText(true);
    presetBox.setTextWhenNothingSelected("PRESETS");
    presetBox.setColour(juce::ComboBox::backgroundColourId, cream.withAlpha((juce::uint8)0xe6));
    presetBox.setColour(juce::ComboBox::textColourId, ink);
    presetBox.setColour(juce::ComboBox::outlineColourId, inkWithAlpha(0x99));
    presetBox.setColour(juce::ComboBox::arrowColourId, ink);
    window.addAndMakeVisible(presetBox);

    for (auto* button : { &previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton })
    {
        button->setColour(juce::TextButton::buttonColourId, cream.withAlpha((juce::uint8)0xe6));
        button->setColour(juce::TextButton::buttonOnColourId, peach);
        button->setColour(juce::TextButton::textColourOffId, ink);
        button->setColour(juce::TextButton::textColourOnId, ink);
        window.addAndMakeVisible(button);
    }

    // The file is read only here: a window shows what was on disk when it opened, plus its
    // own saves and deletes (each of which brings in what other windows stored meanwhile).
    const auto storedName = processor.getCurrentPresetName();
    const int selectedIndex = presetLibrary.reload(storedName);
    presets = presetLibrary.getPresets();
    rebuildMenu(selectedIndex);

    presetBox.onChange = [this] { applySelectedPreset(); };
    previousPresetButton.onClick = [this] { step(false); };
    nextPresetButton.onClick = [this] { step(true); };
    savePresetButton.onClick = [this] { saveCurrentPreset(); };
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };

    // Even a selected user preset needs a fresh choice before it can be deleted.
    deletePresetButton.setEnabled(false);

    // A change an earlier window left pending is still being retried: say so here too.
    processor.setPendingPresetRetry([this] { retryPending(); });
    showFileStatus();
}

PresetRow::~PresetRow()
{
    // The processor keeps retrying what is still pending after the window has gone.
    processor.setPendingPresetRetry(nullptr);
}

void PresetRow::layOut()
{
    previousPresetButton.setBounds(18, 18, 25, 23);
    nextPresetButton.setBounds(46, 18, 25, 23);
    presetBox.setBounds(74, 18, 198, 23);
    savePresetButton.setBounds(486, 18, 70, 23);
    deletePresetButton.setBounds(562, 18, 82, 23);
}

void PresetRow::rebuildMenu(int selectedIndex)
{
    presetBox.clear(juce::dontSendNotification);

    for (int j = 0; j < presets.size(); ++j)
        presetBox.addItem(presetEntryText(presets.getReference(j)), j + 1);

    const int selectedId = juce::isPositiveAndBelow(selectedIndex, presets.size()) ? selectedIndex + 1 : 0;
    presetBox.setSelectedId(selectedId, juce::dontSendNotification);
}

void PresetRow::applySelectedPreset()
{
    // Typed text that names no entry selects nothing: there is nothing to recall or delete.
    const int index = presetBox.getSelectedItemIndex();
    if (!juce::isPositiveAndBelow(index, presets.size()))
    {
        deletePresetButton.setEnabled(false);
        return;
    }

    presetLibrary.apply(processor.presetTarget(), index, windowHooks);

    deletePresetButton.setEnabled(presetLibrary.isUserPreset(index));
}

void PresetRow::step(bool forward)
{
    const int count = presets.size();
    if (count == 0)
        return;

    const int current = presetBox.getSelectedItemIndex();
    const int target = forward ? nextPresetIndex(current, count) : previousPresetIndex(current, count);

    // Synchronous, so the stepped-to preset is already applied when the click returns.
    presetBox.setSelectedId(target + 1, juce::sendNotificationSync);
}

void PresetRow::saveCurrentPreset()
{
    const int savedIndex =
        presetLibrary.save(processor.presetTarget(), presetBox.getText(), presetBox.getSelectedItemIndex());
    presets = presetLibrary.getPresets();
    rebuildMenu(savedIndex);
    deletePresetButton.setEnabled(savedIndex >= 0);
    showFileStatus();
}

void PresetRow::deleteSelectedPreset()
{
    if (!presetLibrary.remove(processor.presetTarget(), presetBox.getSelectedItemIndex()))
        return;

    presets = presetLibrary.getPresets();
    rebuildMenu(-1);
    deletePresetButton.setEnabled(false);
    showFileStatus();
}

// The note below the menu: a change still waiting for the file comes first (it is retried
// until the file takes it), then what the last SAVE had to do to its name.
void PresetRow::showFileStatus()
{
    using Status = PresetLibrary::FileStatus;
    using Note = PresetLibrary::SaveNote;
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
             "Nothing can be saved: " + UserPresetFileLock::lockFileFor(presetLibrary.getUserFile()).getFullPathName() +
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
        show("NAME CUT TO " + juce::String(maxPresetNameLength) + " CHARACTERS",
             "Preset names hold at most " + juce::String(maxPresetNameLength) +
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
             "The preset file holds at most " + juce::String(maxUserPresets) +
                 " presets, so this one was not saved. Delete one, or save over an existing name.");
        return;
    case Note::none:
        break;
    }
    presetStatusLabel.setVisible(false);
}

void PresetRow::retryPending()
{
    const auto storedNameBefore = processor.getCurrentPresetName();
    if (!presetLibrary.retryPending(processor.presetTarget()))
        return;

    // Keep what the box shows: the same entry (found again by name, since the list may have
    // gained other windows' presets) and any text the user is typing.
    const int selected = presetBox.getSelectedItemIndex();
    const bool hadEntry = juce::isPositiveAndBelow(selected, presets.size());
    const auto typed = presetBox.getText();
    const bool typing = !hadEntry || typed != presetEntryText(presets.getReference(selected));

    int reselected = -1;
    if (hadEntry)
    {
        // A fresh "USER n" may have been stored under another number; the stored name followed it.
        const auto& entry = presets.getReference(selected);
        const auto name = entry.name == storedNameBefore ? processor.getCurrentPresetName() : entry.name;
        reselected = entry.factory ? selected : findUserPresetByName(presetLibrary.getPresets(), name);
    }

    presets = presetLibrary.getPresets();
    rebuildMenu(reselected);
    if (typing && typed.isNotEmpty())
        presetBox.setText(typed, juce::dontSendNotification);
    if (reselected < 0)
        deletePresetButton.setEnabled(false);
    showFileStatus();
}
} // namespace warbler
