#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One of the six pitch glide toggles: a paper key with one to three arrows tracing the
// shape of its glide (1 to 3 start downwards, 4 to 6 upwards).
class WarblerPitchButton : public juce::ToggleButton
{
public:
    explicit WarblerPitchButton(int glideIndex);
    ~WarblerPitchButton() override;

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // True while a click from the mouse, the keyboard or assistive technology
    // is being delivered, false when the toggle follows its parameter (host
    // automation, a preset, a state restore).
    bool isDeliveringUserClick() const { return deliveringUserClick; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void handleCommandMessage(int commandId) override;

    // Assistive technology's "toggle" goes through triggerClick(), like its "press" and the
    // keyboard, so the editor sees it as a click and keeps only one glide on.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int glideIndex = 1;

private:
    bool deliveringUserClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerPitchButton)
};
