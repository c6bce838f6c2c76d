#pragma once

#include "PluginProcessor.h"
#include "editor/KeyboardNavigation.h"
#include "editor/PresetRow.h"
#include "editor/TimeControl.h"
#include "editor/WarblerFireSlider.h"
#include "editor/WarblerLookAndFeel.h"
#include "editor/WarblerPitchButton.h"
#include "editor/WarblerRangeSlider.h"
#include "editor/WarblerReel.h"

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
    static constexpr int windowWidth = 760;
    static constexpr int windowHeight = 760;
    static constexpr int timerPeriodMs = 33;
    static constexpr int tooltipDelayMs = 650;

    explicit WarblerEditor(WarblerProcessor&);
    ~WarblerEditor() override;

    // While one of these lives, editors opened read and write their user presets in its file.
    using ScopedUserPresetFile = warbler::ScopedUserPresetFile;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void timerCallback() override;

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
    void configureSquish();
    void configureJumpVolAndWidth();
    void configureFilter();
    void configureKeyboardNavigation();
    void showSquishMode();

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
    // In the order of their parameters: the three down glides, then the three up glides.
    std::array<WarblerPitchButton, 6> glideButtons { WarblerPitchButton { 1 }, WarblerPitchButton { 2 },
                                                     WarblerPitchButton { 3 }, WarblerPitchButton { 4 },
                                                     WarblerPitchButton { 5 }, WarblerPitchButton { 6 } };
    // Both parts add their controls to the window as they are made, so the constructor makes
    // them at their turn among the others: the window's children keep one fixed order.
    std::unique_ptr<warbler::TimeControl> timeControl;
    std::unique_ptr<warbler::PresetRow> presetRow;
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
