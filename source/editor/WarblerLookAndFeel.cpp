#include "WarblerLookAndFeel.h"

#include "DrawingStyle.h"
#include "KnobDrawing.h"
#include "PresetMenuPlacement.h"
#include "ShownValues.h"
#include "ToggleDrawing.h"
#include "TooltipLayout.h"
#include "WarblerPalette.h"

#include <BinaryData.h>

namespace warbler
{
juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
    // Legacy metrics keep the glyph size tied to the height the way plain typeface fonts always were.
    auto options = typeface != nullptr ? juce::FontOptions(typeface) : juce::FontOptions();
    return juce::Font(options.withMetricsKind(juce::TypefaceMetricsKind::legacy).withHeight(height));
}
} // namespace warbler

namespace
{
constexpr float maxTextButtonFontHeight = 12.0f;
constexpr float textButtonFontScale = 0.55f;
constexpr float popupMenuFontHeight = 13.0f;
constexpr float comboBoxFontHeight = 12.0f;
constexpr float sliderPopupFontHeight = 12.0f;

// "PRESETS" in the empty preset box is a softer ink than a chosen preset's name, yet still
// well above 4.5:1 against the box.
constexpr float placeholderTextAlpha = 0.9f;

// The editable text of the preset box. Reached with Tab it does not open for typing at once
// (a Space would blank the preset's name): Return or Space opens the menu, the arrow keys
// step through the presets, and typing a letter starts a new name with it.
class PresetNameLabel : public juce::Label
{
public:
    // Label's own version opens the editor when Tab brings the focus in, so the base class is
    // deliberately not called here.
    void focusGained(FocusChangeType) override { repaint(); }

    bool keyPressed(const juce::KeyPress& key) override
    {
        auto* box = dynamic_cast<juce::ComboBox*>(getParentComponent());

        // Keys that an open editor leaves unused also arrive here; they must not open the menu in
        // the middle of typing.
        if (box == nullptr || isBeingEdited())
            return false;

        if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
        {
            box->showPopup();
            return true;
        }

        if (key == juce::KeyPress::F2Key)
        {
            showEditor();
            return true;
        }

        const auto typed = key.getTextCharacter();

        // Keys without a character give zero and fail the first test along with Space. Ctrl and
        // Command combinations are left alone so that shortcuts still work.
        if (typed > ' ' && !key.getModifiers().isCommandDown() && !key.getModifiers().isCtrlDown())
        {
            showEditor();

            // The key press went to this label, not to the editor it has just opened, so its
            // character must be inserted by hand or it would be lost. The editor opens with the
            // old name selected, so the insertion replaces it.
            if (auto* nameEditor = getCurrentTextEditor())
                nameEditor->insertTextAtCaret(juce::String::charToString(typed));

            return true;
        }

        // An unused key travels on to the parent, which is how the arrow keys reach the combo box.
        return false;
    }
};
} // namespace

WarblerLookAndFeel::WarblerLookAndFeel()
    : customTypeface(juce::Typeface::createSystemTypefaceFor(BinaryData::newtlark_crooked_ttf,
                                                             (size_t)BinaryData::newtlark_crooked_ttfSize))
{
    // The preset menu keeps JUCE's dark rows; the row under the mouse or the arrow keys is
    // the window's peach paper with ink letters, plain to see against them.
    setColour(juce::PopupMenu::highlightedBackgroundColourId, peach);
    setColour(juce::PopupMenu::highlightedTextColourId, ink);
}

WarblerLookAndFeel::~WarblerLookAndFeel()
{
    customTypeface = nullptr;
}

juce::Font WarblerLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // A button 20 pixels high gets a font height of 11 (20 * 0.55); from 22 pixels up the product
    // exceeds 12 and the cap applies.
    return warbler::makeFont(customTypeface,
                             juce::jmin((float)buttonHeight * textButtonFontScale, maxTextButtonFontHeight));
}

void WarblerLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto style = warbler::drawingStyleOf(button);

    // The pill is the fallback for every other style; ping-pong is a pill too, marked out only by
    // the last argument.
    if (style == warbler::DrawingStyle::squishLamp)
        warbler::drawSquishLamp(g, button, shouldDrawButtonAsHighlighted);
    else if (style == warbler::DrawingStyle::syncBox)
        warbler::drawSyncBox(g, button, shouldDrawButtonAsHighlighted, customTypeface);
    else
        warbler::drawPill(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, customTypeface,
                          style == warbler::DrawingStyle::pingPong);
}

juce::Font WarblerLookAndFeel::getPopupMenuFont()
{
    return warbler::makeFont(customTypeface, popupMenuFontHeight);
}

juce::Font WarblerLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return warbler::makeFont(customTypeface, comboBoxFontHeight);
}

juce::Font WarblerLookAndFeel::getLabelFont(juce::Label& label)
{
    // Only the height of the label's own font is kept; its typeface and style are replaced.
    return warbler::makeFont(customTypeface, label.getFont().getHeight());
}

void WarblerLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    // A non-finite value (host automation can send one) is drawn where the default would be.
    const float position = std::isfinite(sliderPosProportional)
                               ? sliderPosProportional
                               : (float)slider.valueToProportionOfLength(warbler::shownSliderValue(slider));
    const warbler::KnobGeometry knob { x, y, width, height, position, rotaryStartAngle, rotaryEndAngle };

    if (warbler::drawingStyleOf(slider) == warbler::DrawingStyle::smallKnob)
        warbler::drawSmallKnob(g, knob);
    else
        warbler::drawLargeKnob(g, knob);
}

juce::Font WarblerLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    return warbler::makeFont(customTypeface, sliderPopupFontHeight);
}

void WarblerLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(cream);
    g.setColour(ink);
    g.drawRect(0, 0, width, height, 1);

    warbler::layoutTooltip(text, customTypeface, ink)
        .draw(g, juce::Rectangle<int>(width, height)
                     .reduced(warbler::tooltipHorizontalMargin, warbler::tooltipVerticalMargin)
                     .toFloat());
}

// Placed beside the mouse as JUCE places its tips, at the size of the window's own layout.
juce::Rectangle<int> WarblerLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto size = warbler::tooltipSize(warbler::layoutTooltip(tipText, customTypeface, ink));
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (size.x + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (size.y + 6) : screenPos.y + 6;

    return juce::Rectangle<int>(x, y, size.x, size.y).constrainedWithin(parentArea);
}

void WarblerLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour(findColour(juce::ComboBox::textColourId).withMultipliedAlpha(placeholderTextAlpha));

    const auto font = label.getLookAndFeel().getLabelFont(label);
    g.setFont(font);

    const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    g.drawFittedText(box.getTextWhenNothingSelected(), textArea, label.getJustificationType(),
                     juce::jmax(1, (int)((float)textArea.getHeight() / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

juce::PopupMenu::Options WarblerLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    const auto boxOnScreen = box.getScreenBounds();
    // With no display found, a strip of zero height at the box's own position stands in for the
    // screen area.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(boxOnScreen);
    const auto screen = display != nullptr ? display->userArea : boxOnScreen.withHeight(0);

    const auto placement = warbler::placePresetMenu(box.getNumItems(), getPopupMenuBorderSize(), boxOnScreen, screen);

    // JUCE's own options are the starting point, so what is not overridden here stays as it was.
    // Equal minimum and maximum column counts force the menu to use exactly the calculated number.
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label)
        .withStandardItemHeight(warbler::presetMenuRowHeight)
        .withMinimumNumColumns(placement.columns)
        .withMaximumNumColumns(placement.columns)
        .withPreferredPopupDirection(placement.direction);
}

juce::Label* WarblerLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // The combo box takes ownership of the label and deletes it.
    return new PresetNameLabel();
}

// The value bubbles of the small knobs open to the right, clear of the label below the knob.
int WarblerLookAndFeel::getSliderPopupPlacement(juce::Slider& slider)
{
    if (warbler::drawingStyleOf(slider) == warbler::DrawingStyle::smallKnob)
        return juce::BubbleComponent::right;

    return juce::LookAndFeel_V4::getSliderPopupPlacement(slider);
}
