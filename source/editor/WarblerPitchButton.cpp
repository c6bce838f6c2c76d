/*
 * Paints a glide key and marks the clicks that people make on it. The index given to the
 * constructor selects the name, the description and the arrows. The mouse and command overrides
 * raise deliveringUserClick around the base class call, so click callbacks running inside it can
 * tell a person's click from a programmed change. The accessibility handler joins the same path by
 * offering only triggerClick() as its actions.
 */
#include "WarblerPitchButton.h"

#include "WarblerPalette.h"

namespace
{
const juce::Colour bodyOn { 0xff3e7770 };
const juce::Colour arrowOn { 0xffffead1 };

constexpr float cornerSize = 7.0f;

struct ArrowLayout
{
    int count;
    float spacing;
};

ArrowLayout arrowLayoutFor(int glideIndex)
{
    // Entry 0 belongs to glide 1. Glide 6 has no entry and takes the final return, which equals
    // the layout of glide 3; upward glides thus repeat the spacing of the downward ones.
    static constexpr ArrowLayout layouts[] = { { 1, 0.0f }, { 2, 11.0f }, { 3, 9.0f }, { 1, 0.0f }, { 2, 11.0f } };

    if (glideIndex >= 1 && glideIndex <= 5)
        return layouts[glideIndex - 1];

    return { 3, 9.0f };
}

// Speaks the button as JUCE's toggle buttons do (title, on/off, checked state, its help text),
// but every action it offers is a real click.
class PitchButtonAccessibility : public juce::AccessibilityHandler
{
public:
    explicit PitchButtonAccessibility(WarblerPitchButton& buttonToWrap)
        : juce::AccessibilityHandler(buttonToWrap, juce::AccessibilityRole::toggleButton, clickActions(buttonToWrap),
                                     { std::make_unique<OnOffValue>(buttonToWrap) }),
          button(buttonToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // The toggle state is read from the button at each query, so there is no second copy to
        // keep in step.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

    juce::String getHelp() const override { return button.getTooltip(); }

private:
    class OnOffValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit OnOffValue(juce::Button& b) : button(b) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "On" : "Off"; }
        void setValueAsString(const juce::String&) override {}

    private:
        juce::Button& button;
    };

    static juce::AccessibilityActions clickActions(juce::Button& b)
    {
        // Calling setToggleState() here instead would bypass handleCommandMessage(), and the
        // change would not count as a user click.
        return juce::AccessibilityActions()
            .addAction(juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
            .addAction(juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });
    }

    WarblerPitchButton& button;
};

// direction +1 points down, -1 points up.
void strokeArrow(juce::Graphics& g, float x, float cy, float direction)
{
    juce::Path arrow;
    // The shaft runs from 6 pixels behind the centre to 5 ahead. With cy at 20 and direction +1 it
    // goes from 14 to 25 and the head's strokes start at 21; with -1 it goes from 26 to 15.
    arrow.startNewSubPath(x, cy - 6.0f * direction);
    arrow.lineTo(x, cy + 5.0f * direction);
    arrow.startNewSubPath(x - 3.5f, cy + direction);
    arrow.lineTo(x, cy + 5.0f * direction);
    arrow.lineTo(x + 3.5f, cy + direction);
    g.strokePath(arrow, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

WarblerPitchButton::WarblerPitchButton(int index)
{
    static const char* const names[] = { "",         "GLIDE DOWN",   "GLIDE DOWN TWO", "GLIDE DOWN THREE",
                                         "GLIDE UP", "GLIDE UP TWO", "GLIDE UP THREE" };
    static const char* const descriptions[] = {
        "",
        "Emphasised tail slide: down about 42 cents",
        "Emphasised middle/end slides: down 42, then up 30 cents",
        "Emphasised third/three-quarter/end slides: down 42, up 30, down 42 cents",
        "Emphasised tail slide: up about 42 cents",
        "Emphasised middle/end slides: up 42, then down 45 cents",
        "Emphasised third/three-quarter/end slides: up 42, down 30, up 42 cents",
    };

    // The index must be 0 to 6, as it subscripts both tables directly. Their empty first entries
    // let glides 1 to 6 be used without subtracting one.
    glideIndex = index;
    setButtonText(names[glideIndex]);
    setTitle(names[glideIndex]);
    setDescription(descriptions[glideIndex]);
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

WarblerPitchButton::~WarblerPitchButton() = default;

void WarblerPitchButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    // The one pixel inset leaves room for the outline, half of whose width falls outside the body.
    // The clamp keeps a tiny button from getting a negative size.
    const float w = juce::jmax(0.0f, (float)getWidth() - 2.0f);
    const float h = juce::jmax(0.0f, (float)getHeight() - 2.0f);
    const juce::Rectangle<float> body(1.0f, 1.0f, w, h);
    const float cx = 1.0f + w / 2.0f;
    const float cy = 1.0f + h / 2.0f;

    g.setColour((on ? bodyOn : cream).withAlpha(shouldDrawButtonAsDown ? 1.0f : 0.88f));
    g.fillRoundedRectangle(body, cornerSize);
    g.setColour(ink.withAlpha(shouldDrawButtonAsHighlighted ? 1.0f : 0.72f));
    g.drawRoundedRectangle(body, cornerSize, 1.2f);

    const auto layout = arrowLayoutFor(glideIndex);
    // Centres the row: three arrows 9 apart around cx = 20 stand at 11, 20 and 29.
    const float firstX = cx - (float)(layout.count - 1) * layout.spacing / 2.0f;
    float direction = glideIndex <= 3 ? 1.0f : -1.0f;

    g.setColour(on ? arrowOn : inkWithAlpha(0xc7));

    for (int k = 0; k < layout.count; ++k)
    {
        strokeArrow(g, firstX + (float)k * layout.spacing, cy, direction);
        // Neighbouring arrows alternate, so glide 3 shows down, up, down and glide 5 shows up,
        // down.
        direction = -direction;
    }
}

// Every way a person clicks a button reaches it through one of these three:
// the mouse, and triggerClick() for the keyboard and assistive technology.
void WarblerPitchButton::mouseDown(const juce::MouseEvent& event)
{
    // The setter restores the earlier value when the scope ends, so a nested delivery does not
    // clear the flag too soon.
    const juce::ScopedValueSetter<bool> userClick(deliveringUserClick, true);
    juce::ToggleButton::mouseDown(event);
}

void WarblerPitchButton::mouseUp(const juce::MouseEvent& event)
{
    // An ordinary mouse click is delivered from here, on release over the button.
    const juce::ScopedValueSetter<bool> userClick(deliveringUserClick, true);
    juce::ToggleButton::mouseUp(event);
}

void WarblerPitchButton::handleCommandMessage(int commandId)
{
    // triggerClick() only posts a message, and the click happens when that message arrives here. A
    // flag raised around the triggerClick() call itself would be down again by then.
    const juce::ScopedValueSetter<bool> userClick(deliveringUserClick, true);
    juce::ToggleButton::handleCommandMessage(commandId);
}

std::unique_ptr<juce::AccessibilityHandler> WarblerPitchButton::createAccessibilityHandler()
{
    return std::make_unique<PitchButtonAccessibility>(*this);
}
