#pragma once

#include "PluginProcessor.h"
#include "editor/WarblerLookAndFeel.h"
#include "presets/Preset.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetRecall.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// While one of these lives, editors opened read and write their user presets in `file`
// instead of the user's own file; tests and tools use it to keep away from real presets.
class ScopedUserPresetFile
{
public:
    explicit ScopedUserPresetFile(const juce::File& file);
    ~ScopedUserPresetFile();

private:
    juce::File previous;
    JUCE_DECLARE_NON_COPYABLE(ScopedUserPresetFile)
};

// The preset row along the top of the window: the preset menu, stepping, SAVE and DELETE,
// and the note below the menu while a change waits for the file. The menu mirrors `presets`;
// SAVE and DELETE change the shared user file through the processor's library, which
// re-reads it under a lock so other windows' presets survive.
//
// The row's controls are the window's own children (it adds them), so the window's Tab order
// can weave them between its other controls.
class PresetRow
{
public:
    // `windowHooks` redraw the window's controls that have no attachment when a recalled
    // preset changes them.
    PresetRow(WarblerProcessor&, const WarblerLookAndFeel&, juce::Component& window, PresetRecallHooks windowHooks);
    ~PresetRow();

    // Places the row's controls at their fixed spots in the window.
    void layOut();

    juce::ComboBox& menu() { return presetBox; }
    juce::Button& previousButton() { return previousPresetButton; }
    juce::Button& nextButton() { return nextPresetButton; }
    juce::Button& saveButton() { return savePresetButton; }
    juce::Button& deleteButton() { return deletePresetButton; }

private:
    void rebuildMenu(int selectedIndex);
    void applySelectedPreset();
    void step(bool forward);
    void saveCurrentPreset();
    void deleteSelectedPreset();
    // Tells the user when a SAVE or DELETE is still waiting for the file, and retries it.
    void showFileStatus();
    void retryPending();

    WarblerProcessor& processor;
    PresetRecallHooks windowHooks;
    juce::ComboBox presetBox;
    juce::TextButton previousPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton savePresetButton { "SAVE" };
    juce::TextButton deletePresetButton { "DELETE" };
    juce::Label presetStatusLabel;
    // The processor's: its pending changes outlive this window.
    PresetLibrary& presetLibrary;
    juce::Array<Preset> presets;

    JUCE_DECLARE_NON_COPYABLE(PresetRow)
};
} // namespace warbler
