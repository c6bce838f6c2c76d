#pragma once

#include "PluginProcessor.h"
#include "editor/KeyboardNavigation.h"
#include "editor/WarblerFireSlider.h"
#include "editor/WarblerLookAndFeel.h"
#include "editor/WarblerPitchButton.h"
#include "editor/WarblerRangeSlider.h"
#include "editor/WarblerReel.h"
#include "presets/Preset.h"
#include "presets/PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The plug-in window: a fixed 760 x 760 paper-collage picture with two turning reels and
// every control at a fixed place on top. A 33 ms timer keeps the controls that have no
// attachment in step with the parameters and turns the reels.
class WarblerEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    using Preset = warbler::Preset;

    static constexpr int windowWidth = 760;
    static constexpr int windowHeight = 760;
    static constexpr int timerPeriodMs = 33;
    static constexpr int tooltipDelayMs = 650;

    explicit WarblerEditor(WarblerProcessor&);
    ~WarblerEditor() override;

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

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void timerCallback() override;

    // Brings the TIME knob, its readout and the sync toggle in line with `sync` and `time`.
    void refreshTiming();
    // Rewrites the two frequency readouts from the filter parameters (not while one is being edited).
    void refreshFilterValues();
    // Applies the text typed into the low (filterHp) or high (filterLp) frequency label.
    void commitFilterFrequency(bool low);
    void turnReels();
    // Paints the background behind a reel at `area`, in the reel's coordinates.
    void paintBackground(juce::Graphics&, juce::Rectangle<int> area);
    // Prepares the background for this screen's pixel density if it is not yet; returns the density.
    float preparedBackgroundFor(juce::Graphics&);
    // The peach ground, the tape picture and the footer, drawn for a screen of this density.
    juce::Image drawBackground(float pixelScale) const;

    void configureKnobs();
    void configureOutput();
    void configurePingPongBurnAndGlides();
    void configureSync();
    void configureSquish();
    void configureJumpVolAndWidth();
    void configureFilter();
    void configurePresetRow();
    void configureKeyboardNavigation();
    // Preset row: the menu mirrors `presets`; SAVE and DELETE change the shared user file
    // through `presetLibrary`, which re-reads it under a lock so other windows' presets survive.
    void rebuildPresetMenu(int selectedIndex);
    juce::File userPresetFile() const;
    void applySelectedPreset();
    void stepPreset(bool forward);
    void saveCurrentPreset();
    void deleteSelectedPreset();
    // Tells the user when a SAVE or DELETE is still waiting for the file, and retries it.
    void showPresetFileStatus();
    void retryPendingPresets();
    static juce::File chosenUserPresetFile();
    void showSquishMode();

    // The TIME knob edits `time` in free mode and `sync` in sync mode; the toggle switches modes.
    void syncButtonClicked();
    void timeDragStarted();
    void timeDragEnded();
    void timeKnobChanged();
    juce::String timeText(double knobValue) const;

    // Glides are exclusive when clicked in the editor; squish buttons act as a three-way switch.
    void keepOnlyGlide(WarblerPitchButton& clicked);
    void squishButtonClicked(int modeIndex);

    // Declaration order is destruction order in reverse: every attachment dies before its
    // control and the look and feel outlives every component that draws with it.
    // The same object as the base class's processor, typed as ours; the shadow is deliberate.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wshadow-field"
#endif
    WarblerProcessor& processor;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    WarblerLookAndFeel lookAndFeel;
    juce::Image tapeImage;
    juce::Image footerImage;
    juce::Image reelLeftImage;
    juce::Image reelRightImage;
    juce::Image preparedBackground;
    float preparedBackgroundScale = 0.0f;
    std::array<WarblerReel, 2> reels;
    std::array<juce::Slider, 4> knobs;
    juce::Slider outputSlider;
    juce::Slider widthSlider;
    juce::Slider jumpVolSlider;
    juce::Label widthLabel;
    juce::Label squishLabel;
    juce::Label jumpVolLabel;
    std::array<juce::ToggleButton, 3> squishButtons;
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<SliderAttachment> widthAttachment;
    std::unique_ptr<SliderAttachment> jumpVolAttachment;
    WarblerRangeSlider filterRange;
    juce::Label filterLabel;
    juce::Label lowFrequencyLabel;
    juce::Label highFrequencyLabel;
    juce::Label frequencyDashLabel;
    std::array<juce::Label, 4> knobNameLabels;
    std::array<juce::Label, 4> knobValueLabels;
    juce::Label outputLabel;
    juce::Label outputValueLabel;
    juce::ToggleButton pingPongButton;
    WarblerFireSlider burnSlider;
    WarblerPitchButton glideDownButton { 1 };
    WarblerPitchButton glideDown2Button { 2 };
    WarblerPitchButton glideDown3Button { 3 };
    WarblerPitchButton glideUpButton { 4 };
    WarblerPitchButton glideUp2Button { 5 };
    WarblerPitchButton glideUp3Button { 6 };
    juce::ToggleButton syncButton;
    bool updatingTime = false;
    bool timeDragging = false;
    bool syncActive = false;
    juce::AudioProcessorParameter* timeGestureParameter = nullptr;
    juce::ComboBox presetBox;
    juce::TextButton previousPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton savePresetButton { "SAVE" };
    juce::TextButton deletePresetButton { "DELETE" };
    juce::Label presetStatusLabel;
    // The processor's: its pending changes outlive this window.
    warbler::PresetLibrary& presetLibrary { processor.userPresetLibrary(chosenUserPresetFile()) };
    juce::Array<Preset> presets;
    std::array<std::unique_ptr<SliderAttachment>, 4> knobAttachments;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<ButtonAttachment> pingPongAttachment;
    std::unique_ptr<SliderAttachment> burnAttachment;
    std::array<std::unique_ptr<ButtonAttachment>, 6> glideAttachments;
    double lastTimerMs = 0.0;
    float reelAngle = 0.0f;
    std::unique_ptr<warbler::KeyboardNavigation> keyboardNavigation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerEditor)
};
