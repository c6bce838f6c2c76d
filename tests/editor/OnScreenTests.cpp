// The window on a real screen (an X display; ctest runs these under Xvfb with a 768-pixel
// high screen): keyboard focus, the focus ring, where the preset menu opens, the reels.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/KeyboardNavigation.h"
#include "editor/PresetMenuPlacement.h"
#include "editor/WarblerRangeSlider.h"
#include "editor/WarblerReel.h"
#include "support/HostRecorder.h"
#include "support/QuietXErrors.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
void pumpMessages(int rounds = 20)
{
    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < 200 && juce::detail::dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }

        juce::Thread::sleep(5);
    }
}

// Pumps messages until the condition holds, for at most two seconds. The X server answers
// mapping and focus requests in its own time, later still on a loaded machine.
template <typename Condition> bool pumpUntil(Condition condition)
{
    for (int round = 0; round < 400; ++round)
    {
        if (condition())
            return true;
        pumpMessages(1);
    }
    return condition();
}

class OnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windows that take the keyboard must not meet each other (or a person's desktop):
        // ctest's unit.on_screen runs these one after another on a private Xvfb screen.
        if (std::getenv("NEWTLARK_ON_SCREEN") == nullptr)
            GTEST_SKIP() << "on-screen test: run by ctest's unit.on_screen under Xvfb";

        ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "no X display although the on-screen run asked for one";

        newtlark::host::installQuietXErrorHandler();
        editor.reset(processor.createEditorIfNeeded());
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        newtlark::host::installQuietXErrorHandler();
        editor->setVisible(true);
        pumpMessages();
        ASSERT_TRUE(editor->isShowing());
        editor->grabKeyboardFocus();
        // Start only once the window really holds the keyboard: a focus event arriving
        // during a test would hand the keyboard back to the window in the middle of it.
        ASSERT_TRUE(pumpUntil([this] { return peer().isFocused() && editor->hasKeyboardFocus(true); }))
            << "the window never received the keyboard";
        pumpMessages(4);
    }

    ~OnScreen() override { folder.deleteRecursively(); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages(2);

        if (editor != nullptr)
        {
            processor.editorBeingDeleted(editor.get());
            editor.reset();
        }
    }

    juce::ComponentPeer& peer() const { return *editor->getPeer(); }

    void press(const juce::KeyPress& key)
    {
        peer().handleKeyPress(key);
        pumpMessages(2);
    }

    // A left click as the mouse delivers it through the window.
    void clickAt(juce::Point<int> position)
    {
        const auto where = position.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time + 50);
        pumpMessages(2);
    }

    // The editor's control that holds the keyboard: a direct child, or the window itself.
    juce::Component* focusedControl() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        while (focused != nullptr && focused->getParentComponent() != editor.get())
            focused = focused == editor.get() ? nullptr : focused->getParentComponent();

        return focused;
    }

    static juce::String nameOf(juce::Component* control)
    {
        if (control == nullptr)
            return "(window)";

        if (control->getTitle().isNotEmpty())
            return control->getTitle();

        if (auto* button = dynamic_cast<juce::Button*>(control))
            return button->getButtonText();

        return control->getBounds().toString();
    }

    // The control's name, and for the FILTER control the thumb the keys move.
    static juce::String stopName(juce::Component* control)
    {
        if (auto* filter = dynamic_cast<WarblerRangeSlider*>(control); filter != nullptr)
            return nameOf(control) + (filter->getKeyboardThumb() == 1 ? " left thumb" : " right thumb");

        return nameOf(control);
    }

    // Tabs from the window into the controls until the named one holds the keyboard.
    void tabTo(const juce::String& name)
    {
        for (int i = 0; i < 40 && nameOf(focusedControl()) != name; ++i)
            press(juce::KeyPress(juce::KeyPress::tabKey));

        ASSERT_EQ(nameOf(focusedControl()), name);
    }

    float plainValue(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }

    juce::ComboBox& presetBox() const
    {
        for (auto* child : editor->getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*>(child))
                return *box;

        throw std::runtime_error("no preset box");
    }

    const warbler::FocusRing& ring() const
    {
        for (auto* child : editor->getChildren())
            if (auto* focusRing = dynamic_cast<warbler::FocusRing*>(child))
                return *focusRing;

        throw std::runtime_error("no focus ring");
    }

    juce::File folder { makePrivateTestFolder("newtlark-on-screen") };
    WarblerEditor::ScopedUserPresetFile presetFile { folder.getChildFile("UserPresets.xml") };
    WarblerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The picture read from top to bottom, left to right, one row of this table per stretch of it.
const juce::StringArray tabOrder {
    // the top row, and the compressor lamps just under its right end
    "PREVIOUS PRESET", "NEXT PRESET", "PRESET", "PING PONG", "SAVE",
    /* DELETE is disabled until a user preset is chosen */ "OUTPUT", "SQUISH SOFT", "SQUISH SQUISH", "SQUISH SQUASH",
    // the mouth, from the flame down to the filter's frequencies
    "BURN", "WIDTH", "FILTER left thumb", "FILTER right thumb", "FILTER LOW FREQUENCY", "FILTER HIGH FREQUENCY",
    // the glide keys, the depth knob between their two groups
    "GLIDE DOWN", "GLIDE DOWN TWO", "GLIDE DOWN THREE", "Jump Vol", "GLIDE UP", "GLIDE UP TWO", "GLIDE UP THREE",
    // the knob row
    "TIME SYNC", "TIME", "REPEATS", "MEMORY", "DRY / WET"
};

TEST_F(OnScreen, TabWalksTheControlsInThePicturesOrderAndComesBackRound)
{
    juce::StringArray walked;

    for (int i = 0; i <= tabOrder.size(); ++i)
    {
        press(juce::KeyPress(juce::KeyPress::tabKey));
        walked.add(stopName(focusedControl()));
    }

    auto expected = tabOrder;
    expected.add(tabOrder[0]);
    EXPECT_EQ(walked.joinIntoString(" | "), expected.joinIntoString(" | "));
}

TEST_F(OnScreen, ShiftTabWalksTheSameOrderBackwards)
{
    juce::StringArray walked;

    for (int i = 0; i < tabOrder.size(); ++i)
    {
        press(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        walked.insert(0, stopName(focusedControl()));
    }

    EXPECT_EQ(walked.joinIntoString(" | "), tabOrder.joinIntoString(" | "));
}

// Space presses a button reached with Tab as Return does: a plain button, a toggle, a glide key.
TEST_F(OnScreen, SpacePressesButtonsAndTogglesAsReturnDoes)
{
    tabTo("NEXT PRESET");
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_EQ(presetBox().getSelectedItemIndex(), 0) << "Space on \">\" applies the first preset";

    for (const auto& [name, id] : { std::pair { "PING PONG", "pingPong" }, std::pair { "GLIDE UP TWO", "glideUp2" } })
    {
        SCOPED_TRACE(name);
        tabTo(name);
        const float before = plainValue(id);

        press(juce::KeyPress(juce::KeyPress::spaceKey));
        EXPECT_EQ(plainValue(id), 1.0f - before) << "Space toggles";
        press(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(plainValue(id), before) << "Return toggles back";
    }
}

// Every continuous control takes fine and coarse steps and goes to its ends from the keyboard;
// the expected values follow from each range: the fine step is the control's interval, the
// coarse one a tenth of the range.
TEST_F(OnScreen, EveryKnobAndSliderTakesFineAndCoarseStepsAndGoesToItsEnds)
{
    struct Control
    {
        const char* name;
        const char* id;
        float minimum, maximum, interval;
    };

    const auto shift = juce::ModifierKeys::shiftModifier;

    for (const auto& c :
         { Control { "OUTPUT", "output", -24.0f, 6.0f, 0.1f }, Control { "BURN", "burn", 0.0f, 100.0f, 0.1f },
           Control { "WIDTH", "width", 0.0f, 100.0f, 0.1f }, Control { "Jump Vol", "jumpVol", 0.0f, 100.0f, 0.1f },
           Control { "TIME", "time", 80.0f, 800.0f, 1.0f }, Control { "REPEATS", "echo", 0.0f, 100.0f, 0.1f },
           Control { "MEMORY", "memory", 0.0f, 100.0f, 0.1f }, Control { "DRY / WET", "mix", 0.0f, 100.0f, 0.1f } })
    {
        SCOPED_TRACE(c.name);
        tabTo(c.name);
        const float tenth = (c.maximum - c.minimum) / 10.0f;
        const float tolerance = c.interval / 4.0f;

        struct Step
        {
            juce::KeyPress key;
            float expected;
        };

        HostRecorder host(processor);
        float previous = plainValue(c.id);
        long moves = 0;

        for (const auto& step :
             { Step { juce::KeyPress(juce::KeyPress::homeKey), c.minimum },
               Step { juce::KeyPress(juce::KeyPress::upKey), c.minimum + c.interval },
               Step { juce::KeyPress(juce::KeyPress::pageUpKey), c.minimum + c.interval + tenth },
               Step { juce::KeyPress(juce::KeyPress::rightKey, shift, 0), c.minimum + c.interval + 2 * tenth },
               Step { juce::KeyPress(juce::KeyPress::leftKey), c.minimum + 2 * tenth },
               Step { juce::KeyPress(juce::KeyPress::endKey), c.maximum },
               Step { juce::KeyPress(juce::KeyPress::upKey), c.maximum }, // stays at the end
               Step { juce::KeyPress(juce::KeyPress::downKey, shift, 0), c.maximum - tenth },
               Step { juce::KeyPress(juce::KeyPress::pageDownKey), c.maximum - 2 * tenth } })
        {
            press(step.key);
            moves += std::abs(step.expected - previous) > tolerance ? 1 : 0;
            previous = step.expected;
            EXPECT_NEAR(plainValue(c.id), step.expected, tolerance)
                << step.key.getTextDescription() << " with the keyboard at " << nameOf(focusedControl());
        }

        // One gesture per press that moved the value, none for a press at an end.
        const auto gestures = host.gestures();
        EXPECT_EQ(std::count(gestures.begin(), gestures.end(), std::string(c.id) + " begin"), moves);
        EXPECT_EQ(std::count(gestures.begin(), gestures.end(), std::string(c.id) + " end"), moves);
    }
}

// The FILTER thumbs move on the logarithmic scale they are drawn on: an arrow key by a
// hundredth of it, a coarse step by a tenth (a factor of 1000^0.1, about two), Home and End to
// 20 Hz and 20 kHz; a thumb stops at the other one.
TEST_F(OnScreen, FilterThumbsMoveByKeyEachInTurn)
{
    const auto atProportion = [](double p) { return 20.0 * std::pow(1000.0, p); };
    const auto shift = juce::ModifierKeys::shiftModifier;

    tabTo("FILTER");

    struct Step
    {
        juce::KeyPress key;
        double expectedHp, expectedLp;
    };

    for (const auto& step :
         { Step { juce::KeyPress(juce::KeyPress::rightKey), atProportion(0.01), 20000.0 },
           Step { juce::KeyPress(juce::KeyPress::pageUpKey), atProportion(0.11), 20000.0 },
           Step { juce::KeyPress(juce::KeyPress::leftKey, shift, 0), atProportion(0.01), 20000.0 },
           Step { juce::KeyPress(juce::KeyPress::endKey), 20000.0, 20000.0 }, // up to the other thumb
           Step { juce::KeyPress(juce::KeyPress::homeKey), 20.0, 20000.0 },
           Step { juce::KeyPress(juce::KeyPress::tabKey), 20.0, 20000.0 }, // on to the right thumb
           Step { juce::KeyPress(juce::KeyPress::leftKey), 20.0, atProportion(0.99) },
           Step { juce::KeyPress(juce::KeyPress::pageDownKey), 20.0, atProportion(0.89) },
           Step { juce::KeyPress(juce::KeyPress::homeKey), 20.0, 20.0 }, // down to the other thumb
           Step { juce::KeyPress(juce::KeyPress::endKey), 20.0, 20000.0 },
           Step { juce::KeyPress(juce::KeyPress::tabKey, shift, 0), 20.0, 20000.0 }, // back to the left thumb
           Step { juce::KeyPress(juce::KeyPress::upKey), atProportion(0.01), 20000.0 } })
    {
        press(step.key);
        SCOPED_TRACE(step.key.getTextDescription());
        EXPECT_NEAR(plainValue("filterHp"), step.expectedHp, step.expectedHp * 1.0e-3);
        EXPECT_NEAR(plainValue("filterLp"), step.expectedLp, step.expectedLp * 1.0e-3);
        EXPECT_EQ(nameOf(focusedControl()), "FILTER");
    }

    press(juce::KeyPress(juce::KeyPress::tabKey));
    press(juce::KeyPress(juce::KeyPress::tabKey));
    EXPECT_EQ(nameOf(focusedControl()), "FILTER LOW FREQUENCY") << "the second Tab leaves the control";
}

TEST_F(OnScreen, RingFollowsTheKeyboardAndAMouseClickTakesItAway)
{
    EXPECT_FALSE(ring().isVisible()) << "nothing has the keyboard when the window opens";

    press(juce::KeyPress(juce::KeyPress::tabKey));
    press(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_EQ(nameOf(focusedControl()), "NEXT PRESET");
    EXPECT_TRUE(ring().isVisible());
    EXPECT_EQ(ring().getBounds(), focusedControl()->getBounds().expanded(warbler::FocusRing::margin));

    clickAt({ 440, 660 }); // on the MEMORY knob
    EXPECT_EQ(focusedControl(), nullptr) << nameOf(focusedControl());
    EXPECT_FALSE(ring().isVisible());
}

// ">" then Return used to step two presets: the clicked button kept the keyboard.
TEST_F(OnScreen, ReturnAndSpaceAfterAMouseClickPressNothing)
{
    clickAt({ 58, 29 }); // ">"
    ASSERT_EQ(presetBox().getSelectedItemIndex(), 0) << "the click applied the first preset";

    press(juce::KeyPress(juce::KeyPress::returnKey));
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_EQ(presetBox().getSelectedItemIndex(), 0);

    // Reached with Tab, the same button does answer Return.
    press(juce::KeyPress(juce::KeyPress::tabKey));
    press(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_EQ(nameOf(focusedControl()), "NEXT PRESET");
    press(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(presetBox().getSelectedItemIndex(), 1);
}

// In a host the keyboard often belongs to the host's own window: a click on a control must
// not take it away.
TEST_F(OnScreen, AClickTakesNoKeyboardTheWindowDidNotHave)
{
    // Give the keyboard away, and again if a focus event from the X server still on its way
    // hands it back, until no component has held it for a while.
    int attempts = 0;
    do
    {
        juce::Component::unfocusAllComponents();
        pumpMessages(10);
    } while (juce::Component::getCurrentlyFocusedComponent() != nullptr && ++attempts < 20);
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr) << "the keyboard kept coming back";

    for (const auto point : { juce::Point<int> { 58, 29 }, juce::Point<int> { 440, 660 }, juce::Point<int> { 225, 511 },
                              juce::Point<int> { 20, 300 } }) // ">", MEMORY, a glide, the picture
    {
        clickAt(point);
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr)
            << point.toString() << " gave it to " << nameOf(focusedControl());
    }
}

TEST_F(OnScreen, SpaceOnThePresetBoxOpensTheMenuInsteadOfBlankingTheName)
{
    clickAt({ 58, 29 }); // ">": "01 HELLO POND"
    const auto name = presetBox().getText();

    for (int i = 0; i < 3; ++i)
        press(juce::KeyPress(juce::KeyPress::tabKey));

    ASSERT_EQ(nameOf(focusedControl()), "PRESET");
    press(juce::KeyPress(juce::KeyPress::spaceKey));

    EXPECT_EQ(presetBox().getText(), name);
    EXPECT_TRUE(presetBox().isPopupActive());
}

TEST_F(OnScreen, PresetMenuOpensBelowTheBoxWithEveryRowAndTheCurrentOneTicked)
{
    auto& box = presetBox();
    box.setSelectedItemIndex(33, juce::sendNotificationSync); // a late preset, the worst case before
    box.showPopup();
    pumpMessages();

    juce::Component* menu = nullptr;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = juce::Desktop::getInstance().getComponent(i); window->getName() == "menu")
            menu = window;

    ASSERT_NE(menu, nullptr);
    const auto boxOnScreen = box.getScreenBounds();
    const auto menuOnScreen = menu->getScreenBounds();
    EXPECT_GE(menuOnScreen.getY(), boxOnScreen.getBottom()) << menuOnScreen.toString();

    int rowsShown = 0;

    for (auto* row : menu->getChildren())
        if (row->isVisible() && menu->getLocalBounds().contains(row->getBounds()))
            ++rowsShown;

    EXPECT_EQ(rowsShown, box.getNumItems()) << "every preset is on screen, none behind a scroll arrow";
    EXPECT_LE(menuOnScreen.getBottom(),
              juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getBottom());
}

// The reels turn while the window shows and stand still while it is hidden; shown again
// they carry on without a jump.
TEST_F(OnScreen, ReelsTurnOnlyWhileTheWindowShows)
{
    WarblerReel* reel = nullptr;

    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<WarblerReel*>(child); found != nullptr && reel == nullptr)
            reel = found;

    ASSERT_NE(reel, nullptr);
    const auto tick = [this]
    {
        juce::Thread::sleep(40);
        ((juce::Timer*)(WarblerEditor*)editor.get())->timerCallback();
    };

    tick();
    const float shown = reel->angle;
    tick();
    EXPECT_NE(reel->angle, shown) << "turning while on screen";

    editor->setVisible(false);
    const float hidden = reel->angle;
    tick();
    tick();
    EXPECT_EQ(reel->angle, hidden) << "still while hidden";

    editor->setVisible(true);
    pumpMessages(2);
    tick();
    const float turnedBy = std::fmod(reel->angle - hidden + 6.2831855f, 6.2831855f);
    EXPECT_GT(turnedBy, 0.0f);
    EXPECT_LE(turnedBy, 0.1f * 6.2831855f * 0.2f + 1.0e-5f) << "no jump for the time it was hidden";
}

// The window's repaint timer slows down while nothing changes on it; the next change must
// still reach the screen, and a VBlank listener must still be called at the refresh rate.
TEST_F(OnScreen, AWindowAtRestStillPaintsTheNextChangeAndServesVBlankListeners)
{
    ((juce::Timer*)(WarblerEditor*)editor.get())->stopTimer(); // the reels stand still
    pumpMessages(60);

    const auto framesAtRest = peer().getNumFramesPainted();
    pumpMessages(20);
    EXPECT_EQ(peer().getNumFramesPainted(), framesAtRest) << "nothing to paint while at rest";

    editor->repaint(0, 0, 20, 20);
    EXPECT_TRUE(pumpUntil([&] { return peer().getNumFramesPainted() > framesAtRest; }))
        << "a repaint asked for at rest never reached the screen";

    pumpMessages(60);
    int calls = 0;
    juce::VBlankAttachment listener(editor.get(), [&calls] { ++calls; });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pumpUntil([&] { return calls >= 30; });
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    // The display's rate is 60 Hz or more; the timer at rest ticks ten times a second.
    EXPECT_GE(calls, 30);
    EXPECT_LT(elapsedMs / std::max(calls, 1), 60.0) << calls << " calls in " << elapsedMs << " ms";
}

// Where the menu goes for a box at various heights of a 768-pixel screen.
TEST(PresetMenuPlacement, OpensOnTheSideWithRoomAndSpreadsIntoColumnsOnlyWhenNeeded)
{
    using Direction = juce::PopupMenu::Options::PopupDirection;
    const juce::Rectangle<int> screen { 0, 0, 1366, 768 };

    struct Case
    {
        int rows;
        int boxY;
        int columns;
        Direction direction;
    };

    for (const auto& c : { Case { 37, 18, 1, Direction::downwards },  // box at the top of the screen
                           Case { 37, 48, 1, Direction::downwards },  // with a title bar above it
                           Case { 37, 700, 1, Direction::upwards },   // box near the bottom
                           Case { 37, 372, 2, Direction::downwards }, // mid-screen: two columns below
                           Case { 80, 18, 2, Direction::downwards },  // many user presets
                           Case { 0, 18, 1, Direction::downwards } })
    {
        SCOPED_TRACE(juce::String(c.rows) + " rows, box at y " + juce::String(c.boxY));
        const auto placement = warbler::placePresetMenu(c.rows, 2, { 74, c.boxY, 198, 23 }, screen);
        EXPECT_EQ(placement.columns, c.columns);
        EXPECT_EQ(placement.direction, c.direction);

        // Whatever side it takes, a column of the chosen size fits there.
        const int rowsPerColumn = (juce::jmax(1, c.rows) + placement.columns - 1) / placement.columns;
        const int space = placement.direction == Direction::downwards ? screen.getBottom() - (c.boxY + 23) : c.boxY;
        EXPECT_LT(rowsPerColumn * warbler::presetMenuRowHeight + 4, space);
    }
}
} // namespace
