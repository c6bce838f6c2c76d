#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// Every text of the window is set in the embedded crooked font; a null typeface (font data
// that could not be read) falls back to JUCE's default sans-serif.
juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height);
} // namespace warbler

// Cut-paper look: wobbly knob faces with fibres, lamp buttons, a hand-drawn sync box,
// paper pills and cream tooltips, all lettered in the embedded font.
class WarblerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WarblerLookAndFeel();
    ~WarblerLookAndFeel() override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont(juce::Slider&) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    int getSliderPopupPlacement(juce::Slider&) override;

    juce::Typeface::Ptr customTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerLookAndFeel)
};
