/*
 * Checks the window when the host hands it NaN, and what the controls offer to screen readers. The
 * NaN cases capture or name the default appearance, inject the NaN, run a timer tick, and then
 * require the default display with no events sent to the host. The accessibility cases ask each
 * control for its handler and read titles, values and states from it, or invoke its actions and
 * check the parameters.
 */
#include "WiredEditor.h"
#include "editor/KeyboardNavigation.h"
#include "editor/WarblerReel.h"

#include <array>
#include <limits>

namespace parameterId = warbler::parameterId;

namespace
{
class NonFiniteAutomation : public WiredEditor
{
protected:
    // Renders at scale 1, one pixel per layout unit, so two pictures of the same control can be
    // compared pixel by pixel.
    juce::Image pictureOf(juce::Component& component) const
    {
        return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f);
    }

    // Sizes are compared first, so the loops below read only pixels that exist in both images. A
    // single differing pixel makes the pictures unequal.
    static bool samePicture(const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;

        return true;
    }

    // Finds a child of any type by its exact bounds, because the cases mix sliders with other
    // controls. It throws when the layout has moved, naming the rectangle it wanted.
    juce::Component& childAt(juce::Rectangle<int> bounds) const
    {
        for (auto* child : editor->getChildren())
            if (child->getBounds() == bounds)
                return *child;

        throw std::runtime_error("no child at " + bounds.toString().toStdString());
    }
};

// A host may automate any parameter to NaN. Readouts and knob drawings then show the
// parameter's default, exactly as if it held it, and nothing is written back.
TEST_F(NonFiniteAutomation, NaNShowsAsTheParameterDefault)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* id;
        juce::Rectangle<int> control;
        juce::Rectangle<int> readout; // empty: the control has no readout label
        const char* defaultText;
    };

    // The knob and readout rectangles are written out in full, since the controls share no single
    // spacing. An empty readout rectangle skips the text check, and the picture alone is compared.
    const std::array<Case, 8> cases { {
        { parameterId::time, { 103, 620, 90, 90 }, { 70, 587, 155, 15 }, "300 ms" },
        { parameterId::echo, { 258, 620, 90, 90 }, { 225, 587, 155, 15 }, "50.0 %" },
        { parameterId::memory, { 412, 620, 90, 90 }, { 380, 587, 155, 15 }, "0.0 %" },
        { parameterId::mix, { 567, 620, 90, 90 }, { 535, 587, 155, 15 }, "30.0 %" },
        { parameterId::output, { 683, 18, 23, 23 }, { 709, 18, 49, 23 }, "0.0 dB" },
        { parameterId::width, { 364, 336, 40, 40 }, {}, "" },
        { parameterId::jumpVol, { 367, 523, 32, 32 }, {}, "" },
        { parameterId::burn, { 351, 265, 67, 23 }, {}, "" },
    } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto& control = childAt(c.control);
        // Brings the control up to date before the reference picture is taken, so that the later
        // picture can differ only through the NaN.
        timerTick();
        const auto atDefault = pictureOf(control);

        setPlainValue(processor.parameters, c.id, nan);
        // Without this the test could pass for the wrong reason: if the NaN were replaced on the
        // way in, the control would simply be at its default. isnan is needed because NaN compares
        // unequal even to itself.
        ASSERT_TRUE(std::isnan(plainValue(processor.parameters, c.id)))
            << "the fixture really hands the parameter a NaN";
        host.clear();
        timerTick();

        if (!c.readout.isEmpty())
        {
            EXPECT_EQ(labelAt(c.readout).getText(), c.defaultText);
        }

        EXPECT_TRUE(samePicture(pictureOf(control), atDefault)) << "drawn as at its default";
        EXPECT_TRUE(host.events.empty()) << "the window shows the default but writes nothing";

        // Puts the default back so that the next case has only its own NaN. getDefaultValue() is
        // normalised to 0 to 1, so it is converted to plain units before being set.
        setPlainValue(processor.parameters, c.id,
                      processor.parameters.getParameter(c.id)->convertFrom0to1(
                          processor.parameters.getParameter(c.id)->getDefaultValue()));
    }
}

TEST_F(NonFiniteAutomation, NaNSyncAndSquishShowTheirDefaultsFreeTimeAndNoLamp)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Lights a lamp first, so that finding it dark after the NaN shows a real change and not just
    // the initial state.
    setPlainValue(processor.parameters, parameterId::squish, 2.0f);
    timerTick();

    setPlainValue(processor.parameters, parameterId::sync, nan);
    setPlainValue(processor.parameters, parameterId::squish, nan);
    host.clear();
    timerTick();

    EXPECT_EQ(timeReadout(), "300 ms");
    EXPECT_FALSE(syncToggle().getToggleState());

    for (const auto* title : { "SQUISH SOFT", "SQUISH SQUISH", "SQUISH SQUASH" })
        EXPECT_FALSE(titled<juce::Button>(title).getToggleState()) << title;

    EXPECT_TRUE(host.events.empty());
}

using AssistiveGlides = WiredEditor;

// Screen readers offer "press" and "toggle" on a glide button; either one is a click, so
// turning a glide on this way turns the lit one off.
TEST_F(AssistiveGlides, PressAndToggleActionsKeepOnlyOneGlideOn)
{
    const std::array<const char*, 6> ids { parameterId::glideDown, parameterId::glideDown2, parameterId::glideDown3,
                                           parameterId::glideUp,   parameterId::glideUp2,   parameterId::glideUp3 };
    const std::array<const char*, 6> titles { "GLIDE DOWN", "GLIDE DOWN TWO", "GLIDE DOWN THREE",
                                              "GLIDE UP",   "GLIDE UP TWO",   "GLIDE UP THREE" };
    // Lights the first glide, which is why the loop below starts at index 1: already the first
    // action has another glide to turn off. The second pass begins with the last glide lit.
    click(titled<juce::Button>("GLIDE DOWN"));

    for (const auto action : { juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::press })
        for (size_t i = 1; i < ids.size(); ++i)
        {
            SCOPED_TRACE(titles[i]);
            // Called through the base class, but the function is virtual, so the handler is still
            // the one the button itself creates.
            auto& button = static_cast<juce::Component&>(titled<juce::Button>(titles[i]));
            const auto handler = button.createAccessibilityHandler();
            ASSERT_TRUE(handler->getActions().contains(action));

            // Either action flips the button, so invoking it on a lit glide would turn that glide
            // off.
            if (!titled<juce::Button>(titles[i]).getToggleState())
                handler->getActions().invoke(action);

            // The click may arrive as a posted message and not during invoke(), so the queue is
            // run before the parameters are read.
            deliverPendingMessages();

            for (size_t j = 0; j < ids.size(); ++j)
                EXPECT_EQ(plainValue(processor.parameters, ids[j]) > 0.5f, i == j) << ids[j];
        }
}

// The accessible toggle still reads as a checkable on/off control.
TEST_F(AssistiveGlides, GlideButtonsSpeakTheirNameAndState)
{
    auto& glide = titled<juce::Button>("GLIDE UP TWO");
    // Created once and read again after the click, which shows that the handler reports the
    // button's live state and not a copy from when it was made.
    const auto handler = static_cast<juce::Component&>(glide).createAccessibilityHandler();

    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ(handler->getTitle(), "GLIDE UP TWO");
    EXPECT_EQ(handler->getDescription(), "Emphasised middle/end slides: up 42, then down 45 cents");
    ASSERT_NE(handler->getValueInterface(), nullptr);
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "Off");
    EXPECT_FALSE(handler->getCurrentState().isChecked());

    click(glide);
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "On");
    EXPECT_TRUE(handler->getCurrentState().isCheckable());
    EXPECT_TRUE(handler->getCurrentState().isChecked());
}
} // namespace

namespace
{
using SpokenControls = WiredEditor;

// Everything a screen reader reaches in the window has something to say: a title, and a
// value where the control has one. Only the reels, which are part of the picture, stay silent.
TEST_F(SpokenControls, EveryAccessibleChildHasATitleAndAValue)
{
    click(titled<juce::Button>("NEXT PRESET")); // the preset box's value is the chosen preset
    int reels = 0;

    for (auto* child : editor->getChildren())
    {
        // Hidden parts (the tooltip window, the focus ring, notes shown only now and then) are
        // not read; the tooltip's text reaches screen readers as each control's help.
        if (!child->isVisible())
            continue;

        if (!child->isAccessible())
        {
            // Any other visible child that hides itself from screen readers fails here, so a new
            // silent control can't slip in unnoticed.
            EXPECT_NE(dynamic_cast<WarblerReel*>(child), nullptr) << "only the reels are hidden from screen readers";
            ++reels;
            continue;
        }

        const auto handler = child->createAccessibilityHandler();
        SCOPED_TRACE(child->getBounds().toString() + " " + handler->getTitle());
        EXPECT_TRUE(handler->getTitle().isNotEmpty());

        // Controls without a value, such as plain push buttons, may return null here; only an
        // interface that exists must have text.
        if (auto* value = handler->getValueInterface())
        {
            EXPECT_TRUE(value->getCurrentValueAsString().isNotEmpty());
        }
    }

    // Guards the other direction: both reels must be present, visible and silent.
    EXPECT_EQ(reels, 2);
}

// The spoken value must match the formatted reading, unit included. WIDTH and Jump Vol are in the
// list too, although they have no permanent readout label.
TEST_F(SpokenControls, KnobsSpeakTheirNameAndReadout)
{
    struct Case
    {
        const char* title;
        const char* value;
    };

    for (const auto& c : { Case { "TIME", "300 ms" }, Case { "REPEATS", "50.0 %" }, Case { "MEMORY", "0.0 %" },
                           Case { "DRY / WET", "30.0 %" }, Case { "WIDTH", "50.0 %" }, Case { "Jump Vol", "100.0 %" } })
    {
        SCOPED_TRACE(c.title);
        const auto handler = childTitled(c.title).createAccessibilityHandler();
        ASSERT_NE(handler->getValueInterface(), nullptr);
        EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), c.value);
    }
}
} // namespace
