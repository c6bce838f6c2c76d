/*
 * Works the editor's controls as a user or a host would and compares three views of the result:
 * the parameter values, the begin/value/end events the host records, and what the window shows.
 * The helpers find controls by title, text or exact bounds, so those strings and layout numbers
 * are themselves part of what is checked. A typical case sets a parameter, clears the host's
 * record so that earlier writes don't mix in, clicks, and then reads the views back. Knob readouts
 * are read straight after a parameter change, while the squish lamps need timerTick() first.
 */
#include "WiredEditor.h"
#include "editor/WarblerLookAndFeel.h"

#include <array>
#include <map>

namespace parameterId = warbler::parameterId;

namespace
{
using Events = std::vector<std::string>;

// Paired by index with glideIds below: entry i of one names the same glide as entry i of the
// other, so a reorder must be made in both.
const std::array<const char*, 6> glideTitles { "GLIDE DOWN", "GLIDE DOWN TWO", "GLIDE DOWN THREE",
                                               "GLIDE UP",   "GLIDE UP TWO",   "GLIDE UP THREE" };
const std::array<const char*, 6> glideIds { parameterId::glideDown, parameterId::glideDown2, parameterId::glideDown3,
                                            parameterId::glideUp,   parameterId::glideUp2,   parameterId::glideUp3 };

class ControlWiring : public WiredEditor
{
protected:
    // Matches on the text shown at the moment of the call, among direct children of the editor
    // only, and returns the first hit. A readout can therefore be found only while it still shows
    // the expected value.
    juce::Label& labelReading(const juce::String& text) const
    {
        for (auto* child : editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getText() == text)
                return *label;

        // The function returns a reference, so there is no null to hand back, and ASSERT macros
        // need a void function. The failure is recorded with the missing text, then the throw ends
        // the test body.
        ADD_FAILURE() << "no label reads " << text;
        throw std::runtime_error("missing label");
    }

    // Reads the parameters and not the buttons, so it reports what the processor holds even if a
    // button is drawn wrongly. On/off is stored as a float, hence the 0.5 threshold.
    std::map<std::string, bool> glidesOn() const
    {
        std::map<std::string, bool> on;

        for (size_t i = 0; i < glideIds.size(); ++i)
            on[glideIds[i]] = plainValue(processor.parameters, glideIds[i]) > 0.5f;

        return on;
    }

    // Ordered like the squish values 1, 2 and 3, so value n lights index n - 1: squish=3 gives {
    // false, false, true }. With value 0 no entry is true.
    std::array<bool, 3> lampsLit() const
    {
        return { titled<juce::Button>("SQUISH SOFT").getToggleState(),
                 titled<juce::Button>("SQUISH SQUISH").getToggleState(),
                 titled<juce::Button>("SQUISH SQUASH").getToggleState() };
    }

    // Calls the slider's mouse handlers directly, in the order press, release, double-click. Both
    // points are the centre in the slider's own coordinates, so the press carries no movement that
    // could drag the value.
    void doubleClick(juce::Slider& slider) const
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown(mouseEvent(slider, centre, centre, 2));
        slider.mouseUp(mouseEvent(slider, centre, centre, 2));
        slider.mouseDoubleClick(mouseEvent(slider, centre, centre, 2));
    }

    // The knob in the column whose name label is at this x.
    juce::Slider& mainKnob(int column) const
    {
        // Left edges of the four 90 x 90 knobs at y = 620, in column order TIME, REPEATS, MEMORY,
        // DRY / WET. The match is on exact bounds and the index is not range-checked, so column
        // must be 0 to 3.
        constexpr std::array<int, 4> knobX { 103, 258, 412, 567 };

        for (auto* child : editor->getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*>(child);
                slider != nullptr && slider->getBounds() == juce::Rectangle<int>(knobX[(size_t)column], 620, 90, 90))
                return *slider;

        throw std::runtime_error("missing knob");
    }

    // Readouts sit 155 pixels apart starting at x = 70, so column 2 is looked up at 70 + 310 =
    // 380.
    juce::String knobReadout(int column) const { return labelAt({ 70 + 155 * column, 587, 155, 15 }).getText(); }
};

// Column 0 is left out because its readout is in milliseconds, not percent. Each case goes from
// default to an automated value and back by double-click, so the reset has a real distance to
// cover.
TEST_F(ControlWiring, PercentKnobsReadOneDecimalAndDoubleClickToTheirDefaults)
{
    // Values are in the parameter's plain units, not the normalised 0 to 1 range. Each moved value
    // differs from its default, otherwise the double-click would prove nothing.
    struct Case
    {
        int column;
        const char* id;
        float moved;
        const char* movedText;
        float defaultValue;
        const char* defaultText;
    };

    for (const auto& c : { Case { 1, parameterId::echo, 72.5f, "72.5 %", 50.0f, "50.0 %" },
                           Case { 2, parameterId::memory, 12.3f, "12.3 %", 0.0f, "0.0 %" },
                           Case { 3, parameterId::mix, 100.0f, "100.0 %", 30.0f, "30.0 %" } })
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(knobReadout(c.column), c.defaultText);

        setPlainValue(processor.parameters, c.id, c.moved);
        EXPECT_EQ(knobReadout(c.column), c.movedText) << "automation moves the knob and its readout";

        // Drops whatever the automation above recorded, so the events read below come from the
        // double-click alone.
        host.clear();
        doubleClick(mainKnob(c.column));
        EXPECT_FLOAT_EQ(plainValue(processor.parameters, c.id), c.defaultValue);
        EXPECT_EQ(knobReadout(c.column), c.defaultText);
        // The press and release of the double-click make an empty gesture of their own first.
        const std::string id = c.id;
        const auto events = host.folded();
        // Stops here on a short record, because end() - 3 on fewer than three events would step
        // before the start of the vector.
        ASSERT_GE(events.size(), 3u);
        // Only the last three events are compared, which skips the empty gesture made by the press
        // and release. The value is written without decimals, so 50.0f is expected as "=50".
        EXPECT_EQ(Events(events.end() - 3, events.end()),
                  (Events { id + " begin", id + "=" + juce::String(c.defaultValue, 0).toStdString(), id + " end" }));
    }
}

TEST_F(ControlWiring, OutputReadsDecibelsWithOneDecimal)
{
    auto& output = titled<juce::Slider>("OUTPUT");
    // Looks the label up again and copies its text on each call, so every check sees the current
    // reading.
    const auto readout = [this] { return labelAt({ 709, 18, 49, 23 }).getText(); };

    EXPECT_EQ(readout(), "0.0 dB");

    // A std::map iterates in key order, not in the order written: -24, -3.5, 0, then 6. Every step
    // therefore changes the value, and the loop ends at the maximum.
    for (const auto& [value, text] : std::map<float, juce::String> {
             { -24.0f, "-24.0 dB" }, { -3.5f, "-3.5 dB" }, { 6.0f, "6.0 dB" }, { 0.0f, "0.0 dB" } })
    {
        setPlainValue(processor.parameters, parameterId::output, value);
        EXPECT_EQ(readout(), text);
    }

    // Moves away from 0 dB first, so that the double-click has something to reset.
    setPlainValue(processor.parameters, parameterId::output, -12.0f);
    doubleClick(output);
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::output), 0.0f);
    EXPECT_EQ(readout(), "0.0 dB");
    EXPECT_EQ(output.getMinimum(), -24.0);
    EXPECT_EQ(output.getMaximum(), 6.0);
    // 0.1f widened to double is about 0.1000000015, so an exact comparison with 0.1 would fail.
    EXPECT_NEAR(output.getInterval(), 0.1, 1.0e-6); // the parameter's float step
}

// Both knobs start away from their double-click targets: WIDTH goes from 90 to 50 and Jump Vol
// from 10 to 100. Their text is taken from the slider's own value formatter instead of a readout
// label.
TEST_F(ControlWiring, WidthAndJumpVolDoubleClickToNeutralAndFull)
{
    auto& width = titled<juce::Slider>("WIDTH");
    auto& jumpVol = titled<juce::Slider>("Jump Vol");
    setPlainValue(processor.parameters, parameterId::width, 90.0f);
    setPlainValue(processor.parameters, parameterId::jumpVol, 10.0f);

    doubleClick(width);
    doubleClick(jumpVol);

    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::width), 50.0f);
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::jumpVol), 100.0f);
    EXPECT_EQ(width.getTextFromValue(width.getValue()), "50.0 %");
    EXPECT_EQ(jumpVol.getTextFromValue(jumpVol.getValue()), "100.0 %");
}

// Both bubbles appear in the editor while the knob is held; only WIDTH also shows on hover,
// which JUCE decides from the real pointer and so is not driven here.
// The bubble opens beside its knob, inside the window, leaving the knob's label readable.
TEST_F(ControlWiring, ValuePopupsOpenInsideTheEditorBesideTheKnobWhileDragging)
{
    // The label rectangle is in editor coordinates, as are the bounds of the knob and of a bubble
    // whose parent is the editor, so they can be compared directly.
    struct Case
    {
        const char* title;
        juce::Rectangle<int> label;
    };

    for (const auto& c : { Case { "WIDTH", { 352, 378, 64, 16 } }, Case { "Jump Vol", { 350, 553, 66, 15 } } })
    {
        SCOPED_TRACE(c.title);
        auto& knob = titled<juce::Slider>(c.title);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();

        // The bubble is there while the knob is held, so every check on it has to come before the
        // mouseUp at the end of the loop.
        knob.mouseDown(mouseEvent(knob, centre, centre));
        auto* bubble = knob.getCurrentPopupDisplay();
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->getParentComponent(), editor.get());
        // The bubble's paper sits inside a transparent margin of JUCE's distance from the target.
        constexpr int bubbleMargin = 15;
        // Shrinks the bounds by 15 on each side, so a 100 x 60 bubble would leave 70 x 30 of
        // paper. Only the paper must clear the label and the knob; the transparent margin may
        // overlap them.
        const auto paper = bubble->getBounds().reduced(bubbleMargin);
        EXPECT_FALSE(paper.intersects(c.label)) << paper.toString();
        EXPECT_FALSE(paper.intersects(knob.getBounds())) << paper.toString();
        EXPECT_GT(paper.getX(), knob.getRight()) << "beside the knob";
        EXPECT_TRUE(editor->getLocalBounds().contains(paper));

        knob.mouseUp(mouseEvent(knob, centre, centre));
    }
}

TEST_F(ControlWiring, TurningOneGlideOnTurnsTheOthersOff)
{
    auto& down2 = titled<juce::Button>("GLIDE DOWN TWO");
    auto& up = titled<juce::Button>("GLIDE UP");

    click(down2);
    ASSERT_TRUE(plainValue(processor.parameters, parameterId::glideDown2) > 0.5f);
    // Forgets the click that lit GLIDE DOWN TWO, leaving only the events of the switch-over.
    host.clear();

    click(up);
    EXPECT_TRUE(up.getToggleState());
    EXPECT_FALSE(down2.getToggleState());
    // The order is part of the check: the clicked glide is switched on in a complete gesture of
    // its own before the old one is switched off in another. Gestures of different parameters
    // never overlap.
    EXPECT_EQ(host.folded(), (Events { "glideUp begin", "glideUp=1", "glideUp end", "glideDown2 begin", "glideDown2=0",
                                       "glideDown2 end" }));

    host.clear();
    // Clicking the lit glide writes only that glide. With the others already off there is nothing
    // more to write, so no further events may appear.
    click(up);
    EXPECT_EQ(host.folded(), (Events { "glideUp begin", "glideUp=0", "glideUp end" }));

    for (const auto& [id, on] : glidesOn())
        EXPECT_FALSE(on) << id << ": turning a glide off leaves every glide off";
}

TEST_F(ControlWiring, EveryGlideClickLeavesAtMostThatOneOn)
{
    // Walk through all six, each click turning on the next one while the previous is lit.
    for (size_t i = 0; i < glideTitles.size(); ++i)
    {
        SCOPED_TRACE(glideTitles[i]);
        click(titled<juce::Button>(glideTitles[i]));

        // Comparing the two booleans checks in one line that the clicked glide is on and the other
        // five are off. id is a std::string, so == compares the characters and not the pointers.
        for (const auto& [id, on] : glidesOn())
            EXPECT_EQ(on, id == glideIds[i]) << id;
    }
}

// Glides that the host turns on (automation, a restore) stay as the host set them: the
// window only shows them, and the audio side picks one by its priority.
TEST_F(ControlWiring, HostAutomationOfGlidesIsShownButNeverRewritten)
{
    setPlainValue(processor.parameters, parameterId::glideDown2, 1.0f);
    host.clear();
    setPlainValue(processor.parameters, parameterId::glideUp, 1.0f);
    // Lets queued messages run before looking, so a write-back that the window had posted for
    // later would also be caught.
    deliverPendingMessages();

    EXPECT_TRUE(titled<juce::Button>("GLIDE DOWN TWO").getToggleState());
    EXPECT_TRUE(titled<juce::Button>("GLIDE UP").getToggleState());
    EXPECT_TRUE(plainValue(processor.parameters, parameterId::glideDown2) > 0.5f);
    // Looks for gestures rather than an empty record, because glideUp itself was set after the
    // clear. The next check covers a write to the older glide.
    EXPECT_TRUE(host.gestures().empty()) << "the window wrote nothing back";
    EXPECT_FALSE(host.wrote(parameterId::glideDown2));

    // A click in the window still keeps only the clicked glide.
    click(titled<juce::Button>("GLIDE UP TWO"));
    // Two glides are on before this click, so it must turn off both and not just one previous
    // glide.
    for (const auto& [id, on] : glidesOn())
        EXPECT_EQ(on, id == std::string(parameterId::glideUp2)) << id;
}

// The squish parameter holds one mode number: 0 is off, 1 SOFT, 2 SQUISH and 3 SQUASH. Clicking
// the lit mode writes 0, and clicking another writes its number directly.
TEST_F(ControlWiring, SquishButtonsAreAThreeWaySwitchWithAnOffState)
{
    auto& soft = titled<juce::Button>("SQUISH SOFT");
    auto& squash = titled<juce::Button>("SQUISH SQUASH");

    click(soft);
    EXPECT_EQ(host.events, (Events { "squish begin", "squish=1", "squish end" }));
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { true, false, false }));

    host.clear();
    click(soft);
    EXPECT_EQ(host.events, (Events { "squish begin", "squish=0", "squish end" }));
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, false, false })) << "clicking the lit mode turns it off";

    // Lights SOFT again so the next click moves from one mode to another. It must go from 1 to 3
    // in a single gesture, with no squish=0 in between.
    click(soft);
    host.clear();
    click(squash);
    EXPECT_EQ(host.events, (Events { "squish begin", "squish=3", "squish end" }));
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, false, true }));
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::squish), 3.0f);
}

// Host automation reaches the lamps through the timer, never through their click callbacks.
TEST_F(ControlWiring, SquishLampsFollowHostAutomationWithoutClicks)
{
    // Counts real button clicks. A lamp that was updated by simulating a click would raise the
    // count, and could also write the parameter back to the host.
    struct ClickCounter : juce::Button::Listener
    {
        int clicks = 0;
        void buttonClicked(juce::Button*) override { ++clicks; }
    } counter;

    for (const char* title : { "SQUISH SOFT", "SQUISH SQUISH", "SQUISH SQUASH" })
        titled<juce::Button>(title).addListener(&counter);

    setPlainValue(processor.parameters, parameterId::squish, 2.0f);
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, false, false })) << "not before the tick";
    timerTick();
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, true, false }));

    setPlainValue(processor.parameters, parameterId::squish, 0.0f);
    timerTick();
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, false, false }));
    // Has to be read before the deliberate click further down, which also reaches this listener.
    EXPECT_EQ(counter.clicks, 0);

    // The host set SQUISH and no tick has shown it yet: the click still reads the parameter,
    // so clicking SQUISH turns compression off and leaves every lamp dark.
    setPlainValue(processor.parameters, parameterId::squish, 2.0f);
    host.clear();
    click(titled<juce::Button>("SQUISH SQUISH"));
    EXPECT_EQ(host.events, (Events { "squish begin", "squish=0", "squish end" }));
    EXPECT_EQ(lampsLit(), (std::array<bool, 3> { false, false, false }));

    // The counter is a local of this test while the buttons belong to the fixture's editor, which
    // outlives it. Leaving the listeners attached would leave the buttons with dangling pointers.
    for (const char* title : { "SQUISH SOFT", "SQUISH SQUISH", "SQUISH SQUASH" })
        titled<juce::Button>(title).removeListener(&counter);
}

TEST_F(ControlWiring, LabelsUseTheEmbeddedTypefaceAtTheirSizesAndColours)
{
    // A cast to a reference throws std::bad_cast if the editor uses another look and feel, so no
    // null check is needed before customTypeface is read.
    auto& lookAndFeel = dynamic_cast<WarblerLookAndFeel&>(editor->getLookAndFeel());
    const auto typefaceName = lookAndFeel.customTypeface->getName();
    const juce::Colour ink { 0xff354b47 };
    const juce::Colour white = juce::Colours::white;
    const auto centred = juce::Justification::centred;

    struct Case
    {
        const char* text;
        juce::Justification justification;
        juce::Colour colour;
        float height;
    };

    // The labels are found by their text, so the readout rows rely on an untouched editor showing
    // its defaults, such as "300 ms" and "20000 Hz".
    for (const auto& c :
         { Case { "TIME", centred, ink, 13.0f }, Case { "REPEATS", centred, ink, 13.0f },
           Case { "MEMORY", centred, ink, 13.0f }, Case { "DRY / WET", centred, ink, 13.0f },
           Case { "300 ms", centred, ink, 12.0f }, Case { "50.0 %", centred, ink, 12.0f },
           Case { "30.0 %", centred, ink, 12.0f }, Case { "OUT", juce::Justification::centredRight, ink, 10.0f },
           Case { "0.0 dB", juce::Justification::centredLeft, ink, 9.5f }, Case { "COMP", centred, ink, 10.0f },
           Case { "Jump Vol", centred, white, 10.0f }, Case { "WIDTH", centred, white, 11.0f },
           Case { "FILTER", centred, white, 11.0f }, Case { "20 Hz", centred, ink, 11.0f },
           Case { "-", centred, ink, 11.0f }, Case { "20000 Hz", centred, ink, 11.0f } })
    {
        SCOPED_TRACE(c.text);
        auto& label = labelReading(c.text);
        EXPECT_EQ(label.getJustificationType(), c.justification);
        EXPECT_EQ(label.findColour(juce::Label::textColourId), c.colour);
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), c.height);
        EXPECT_EQ(label.getFont().getTypefaceName(), typefaceName);

        // Of the texts in the table, only "20 Hz" and "20000 Hz" end this way, which picks out the
        // two filter entries.
        const bool frequencyEntry = juce::String(c.text).endsWith("0 Hz");
        bool selfClicks = false, childClicks = false;
        label.getInterceptsMouseClicks(selfClicks, childClicks);
        EXPECT_EQ(selfClicks, frequencyEntry) << "only the frequency entries take clicks";
        EXPECT_FALSE(childClicks);
        EXPECT_EQ(label.isEditableOnSingleClick(), frequencyEntry);
    }
}

TEST_F(ControlWiring, AccessibleTextsAndTooltips)
{
    // An empty description or tooltip is an expectation too: the control must have none.
    struct Case
    {
        const char* title;
        const char* description;
        const char* tooltip;
    };

    for (const auto& c :
         { Case { "TIME", "", "" }, Case { "OUTPUT", "Final output level, -24 to +6 dB", "" },
           Case { "PING PONG", "Alternating stereo repeats", "" },
           Case { "TIME SYNC", "", "Sync TIME to host BPM. Uncheck to restore the saved free time." },
           Case { "SQUISH SOFT", "", "SOFT: click again to turn compression off" },
           Case { "SQUISH SQUISH", "", "SQUISH: click again to turn compression off" },
           Case { "SQUISH SQUASH", "", "SQUASH: click again to turn compression off" },
           Case { "Jump Vol", "",
                  "Pitch arrow depth: 100% = original bends, 0% = no bend. Keeps the delay tempo unchanged in Sync and "
                  "Free. Double-click = 100%." },
           Case { "WIDTH", "", "Wet WIDTH: 0% mono, 50% original, 100% Vantor enhancement. Double-click = neutral." },
           Case { "FILTER LOW FREQUENCY", "",
                  "Click to enter an exact frequency (20-20000 Hz). Enter = apply, Escape = cancel. You can also type "
                  "1.5 kHz." },
           Case { "FILTER HIGH FREQUENCY", "",
                  "Click to enter an exact frequency (20-20000 Hz). Enter = apply, Escape = cancel. You can also type "
                  "1.5 kHz." } })
    {
        SCOPED_TRACE(c.title);
        auto& component = childTitled(c.title);
        EXPECT_EQ(component.getDescription(), c.description);

        // Tooltips are not part of juce::Component but of this separate interface, so the
        // component has to be asked for it, and the text is compared only where it is present.
        if (auto* tooltipped = dynamic_cast<juce::SettableTooltipClient*>(&component))
        {
            EXPECT_EQ(tooltipped->getTooltip(), c.tooltip);
        }
    }

    EXPECT_EQ(titled<juce::Button>("PING PONG").getButtonText(), "PING PONG");

    // Listed in column order, so this also confirms that the fixed x positions in mainKnob() pick
    // the intended knobs.
    const std::array<const char*, 4> knobTitles { "TIME", "REPEATS", "MEMORY", "DRY / WET" };

    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(mainKnob(column).getTitle(), knobTitles[(size_t)column]);
}

TEST_F(ControlWiring, PresetBoxPlaceholderIsDrawnInInk)
{
    // The lambda is called on the spot so that box can be bound as a reference to the first combo
    // box among the editor's children.
    auto& box = [this]() -> juce::ComboBox&
    {
        for (auto* child : editor->getChildren())
            if (auto* combo = dynamic_cast<juce::ComboBox*>(child))
                return *combo;

        throw std::runtime_error("no preset box");
    }();

    // The placeholder is shown only while nothing is selected, which JUCE reports as id 0. The
    // colour below would say nothing about it otherwise.
    ASSERT_EQ(box.getSelectedId(), 0);
    ASSERT_EQ(box.getTextWhenNothingSelected(), "PRESETS");
    EXPECT_EQ(box.getLookAndFeel().findColour(juce::ComboBox::textColourId), juce::Colour(0xff354b47));
}
} // namespace
