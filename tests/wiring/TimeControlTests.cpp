/*
 * Tests the TIME knob and its sync toggle by working the real editor's child components and
 * reading back three things: the events the host recorder holds, the plain parameter values, and
 * the readout text. Each change follows one of two paths. User actions go from a control to a
 * parameter inside a begin/end gesture, while host changes go from a parameter to the controls on
 * a timer tick. The knob has two ranges, milliseconds in free mode and positions 0 to 7 in sync
 * mode, so many cases concern what happens when the mode changes at an awkward moment. Tests clear
 * the recorder after their setup so that the event lists hold only what the step under test
 * caused.
 */
#include "WiredEditor.h"

#include <array>

namespace parameterId = warbler::parameterId;

namespace
{
using Events = std::vector<std::string>;

class TimeControl : public WiredEditor
{
protected:
    // The toggle's click as JUCE runs it: the state flips, then onClick.
    void switchSync(bool on)
    {
        // dontSendNotification keeps setToggleState from firing onClick itself, so the handler on
        // the next line runs exactly once.
        syncToggle().setToggleState(on, juce::dontSendNotification);
        syncToggle().onClick();
    }

    // Enters sync mode from the host's side: the parameter is set directly, the tick lets the
    // editor notice it, and the recorder is emptied so that none of this counts in the test. The
    // argument is the parameter's index, not the knob position; the two differ for some divisions.
    void enterSyncAt(int syncIndex)
    {
        setPlainValue(processor.parameters, parameterId::sync, (float)syncIndex);
        timerTick();
        host.clear();
    }

    // Meaningful in sync mode, where the knob holds a whole position. Translate it before
    // comparing it with the sync parameter: position 2 stands for index 8.
    int knobPosition() const { return (int)timeKnob().getValue(); }
};

TEST_F(TimeControl, NewInstanceOpensInFreeModeAt300Ms)
{
    EXPECT_FALSE(syncToggle().getToggleState());
    EXPECT_EQ(timeKnob().getMinimum(), 80.0);
    EXPECT_EQ(timeKnob().getMaximum(), 800.0);
    EXPECT_EQ(timeKnob().getValue(), 300.0);
    EXPECT_EQ(timeReadout(), "300 ms");
    EXPECT_TRUE(host.events.empty()) << "opening the editor writes nothing";
}

// A fresh instance has no division chosen by the user, so the first click shows the starting value
// of lastSyncDivision, 5, which reads as 1/4. The second click must bring back both the 300 ms
// value and the free range.
TEST_F(TimeControl, SyncToggleRestoresTheLastDivisionAndTheFreeTimeSurvives)
{
    click(syncToggle());

    EXPECT_EQ(host.events, (Events { "sync begin", "sync=5", "sync end" }));
    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/4");
    EXPECT_EQ(knobPosition(), 5);
    EXPECT_EQ(timeKnob().getMaximum(), 7.0);

    host.clear();
    click(syncToggle());

    EXPECT_EQ(host.events, (Events { "sync begin", "sync=0", "sync end" }));
    EXPECT_FALSE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "300 ms");
    EXPECT_EQ(timeKnob().getValue(), 300.0);
    EXPECT_EQ(processor.lastSyncDivision.load(), 5) << "the division left is remembered";
}

// Uses a division other than the initial 5, so that coming back to 4 can only be the result of
// remembering it.
TEST_F(TimeControl, LeavingADottedDivisionAndComingBackRestoresIt)
{
    click(syncToggle());
    auto& knob = timeKnob();
    knob.setValue(4, juce::sendNotificationSync); // position 4 is 1/8 dotted
    ASSERT_EQ(plainValue(processor.parameters, parameterId::sync), 4.0f);
    ASSERT_EQ(timeReadout(), "1/8 dotted");

    switchSync(false);
    EXPECT_EQ(plainValue(processor.parameters, parameterId::sync), 0.0f);
    EXPECT_EQ(timeReadout(), "300 ms");
    // Sync shares the knob with time, so a position leaking into the time parameter would show
    // here as a value other than 300.
    EXPECT_EQ(plainValue(processor.parameters, parameterId::time), 300.0f) << "time is never written while sync is on";

    switchSync(true);
    EXPECT_EQ(plainValue(processor.parameters, parameterId::sync), 4.0f);
    EXPECT_EQ(timeReadout(), "1/8 dotted");
    EXPECT_EQ(knobPosition(), 4);
}

// Each change that is not a drag (assistive technology, a programmatic step) is one gesture.
TEST_F(TimeControl, SyncKnobWalksTheDivisionsFromShortestToLongest)
{
    switchSync(true);

    struct Step
    {
        int position;
        int syncIndex;
        const char* readout;
    };

    // Positions are ordered by length while the parameter's indices are not. A dotted 1/16 lasts
    // 3/32, between 1/16 and 1/8, so it sits at position 2 although its index is 8, and from
    // position 3 on the two numbers agree again.
    const std::array<Step, 8> steps { { { 0, 1, "1/32" },
                                        { 1, 2, "1/16" },
                                        { 2, 8, "1/16 dotted" },
                                        { 3, 3, "1/8" },
                                        { 4, 4, "1/8 dotted" },
                                        { 5, 5, "1/4" },
                                        { 6, 6, "1/4 dotted" },
                                        { 7, 7, "1/2" } } };

    // Start at the far end so that every step, including position 5, is a change.
    timeKnob().setValue(7, juce::sendNotificationSync);

    for (const auto& step : steps)
    {
        host.clear();
        timeKnob().setValue(step.position, juce::sendNotificationSync);

        const auto value = "sync=" + std::to_string(step.syncIndex);
        EXPECT_EQ(host.events, (Events { "sync begin", value, "sync end" })) << step.readout;
        EXPECT_EQ(timeReadout(), step.readout);
        EXPECT_EQ(processor.lastSyncDivision.load(), step.syncIndex) << step.readout;

        // The tick checks the reverse mapping, from index to position. For the third row, the
        // write gave sync=8, and the refresh must turn 8 back into position 2.
        timerTick(); // the refresh puts the knob back where the parameter says
        EXPECT_EQ(knobPosition(), step.position) << step.readout;
        EXPECT_EQ(timeReadout(), step.readout);
    }

    EXPECT_FALSE(host.wrote(parameterId::time));
}

// The three moves share a single begin and end, so a host can record the drag as one edit. The
// readout is checked before the release because it has to follow the hand during the drag.
TEST_F(TimeControl, FreeModeDragIsOneGestureOnTimeOnly)
{
    auto& knob = timeKnob();
    beginDrag(knob);

    for (const double ms : { 320.0, 380.0, 420.0 })
        dragTo(knob, ms);

    EXPECT_EQ(timeReadout(), "420 ms");
    endDrag(knob);

    EXPECT_EQ(host.events, (Events { "time begin", "time=320", "time=380", "time=420", "time end" }));
    EXPECT_EQ(plainValue(processor.parameters, parameterId::time), 420.0f);
    EXPECT_EQ(plainValue(processor.parameters, parameterId::sync), 0.0f);
}

TEST_F(TimeControl, SyncModeDragIsOneGestureOnSyncOnly)
{
    enterSyncAt(5);
    auto& knob = timeKnob();

    beginDrag(knob);
    dragTo(knob, 6);
    dragTo(knob, 7);
    endDrag(knob);

    EXPECT_EQ(host.events, (Events { "sync begin", "sync=6", "sync=7", "sync end" }));
    EXPECT_EQ(timeReadout(), "1/2");
    EXPECT_EQ(processor.lastSyncDivision.load(), 7);
}

TEST_F(TimeControl, RealMouseDragOnTheKnobMakesOneGesture)
{
    auto& knob = timeKnob();
    const juce::Point<float> down { 45.0f, 45.0f };

    knob.mouseDown(mouseEvent(knob, down, down));

    // The pointer climbs 8 pixels a step, from y = 45 to y = 5, and stays on the same x. The exact
    // values depend on the slider's own drag sensitivity, so the test checks only the gesture
    // pair, the direction and the readout.
    for (int step = 1; step <= 5; ++step)
        knob.mouseDrag(mouseEvent(knob, down.translated(0.0f, -8.0f * (float)step), down));

    knob.mouseUp(mouseEvent(knob, down.translated(0.0f, -40.0f), down));

    const auto gestures = host.gestures();
    EXPECT_EQ(gestures, (Events { "time begin", "time end" }));
    EXPECT_GT(plainValue(processor.parameters, parameterId::time), 300.0f) << "dragging up increases";
    EXPECT_EQ(timeReadout(),
              juce::String(juce::roundToInt(plainValue(processor.parameters, parameterId::time))) + " ms");
}

// The knob is first moved to 500, away from the initial 300, so that a double click that resets
// the value would be visible.
TEST_F(TimeControl, DoubleClickingTheKnobChangesNothing)
{
    auto& knob = timeKnob();
    knob.setValue(500, juce::sendNotificationSync);
    host.clear();

    const juce::Point<float> at { 45.0f, 45.0f };
    knob.mouseDown(mouseEvent(knob, at, at, 2));
    knob.mouseDoubleClick(mouseEvent(knob, at, at, 2));
    knob.mouseUp(mouseEvent(knob, at, at, 2));

    EXPECT_EQ(plainValue(processor.parameters, parameterId::time), 500.0f);
    EXPECT_FALSE(host.wrote(parameterId::time));
    EXPECT_FALSE(host.wrote(parameterId::sync));
}

TEST_F(TimeControl, HostAutomationOfSyncShowsWithinOneTick)
{
    setPlainValue(processor.parameters, parameterId::sync, 6.0f);
    timerTick();

    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/4 dotted");
    EXPECT_EQ(knobPosition(), 6);
    EXPECT_EQ(processor.lastSyncDivision.load(), 6);

    setPlainValue(processor.parameters, parameterId::sync, 8.0f);
    timerTick();
    EXPECT_EQ(timeReadout(), "1/16 dotted");
    EXPECT_EQ(knobPosition(), 2) << "between 1/16 and 1/8";

    // One tick has to switch the range as well as the value, since 555 does not fit on a knob
    // whose maximum is 7.
    setPlainValue(processor.parameters, parameterId::sync, 0.0f);
    setPlainValue(processor.parameters, parameterId::time, 555.0f);
    timerTick();
    EXPECT_FALSE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "555 ms");
    EXPECT_EQ(timeKnob().getMaximum(), 800.0);
}

// The editor's own timer, not a hand-run tick: the running message loop brings the change in.
TEST_F(TimeControl, RunningTimerPicksUpHostAutomation)
{
    setPlainValue(processor.parameters, parameterId::sync, 7.0f);
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    // Each round gives the timer 5 ms and then delivers what it has posted. The loop ends as soon
    // as the toggle turns on, so the full two seconds pass only when the change never arrives.
    while (!syncToggle().getToggleState() && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep(5);
        deliverPendingMessages();
    }

    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/2");
}

// The user turns the knob before the next tick has seen the host's mode change: that first
// change is not written, the display catches up at once instead.
TEST_F(TimeControl, KnobChangeAfterAnUnseenModeSwitchRefreshesInsteadOfWriting)
{
    setPlainValue(processor.parameters, parameterId::sync, 3.0f);
    host.clear();

    // The knob still has its millisecond range here, while the parameter already says sync.
    // Written as it stands, 400 would change a time that sync mode must leave alone; the editor
    // drops it and moves the knob to position 3.
    timeKnob().setValue(400, juce::sendNotificationSync);

    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(plainValue(processor.parameters, parameterId::time), 300.0f);
    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/8");
    EXPECT_EQ(knobPosition(), 3);
}

// The drag begins in free mode, writes 350 and then loses its mode to the host. From there the
// moves to 400 and 450 are dropped, and the pending refresh waits for the release. The closing
// event must name time, although the mode is sync by then.
TEST_F(TimeControl, HostModeSwitchDuringADragFreezesTheKnobUntilRelease)
{
    auto& knob = timeKnob();
    beginDrag(knob);
    dragTo(knob, 350);

    setPlainValue(processor.parameters, parameterId::sync, 6.0f);
    host.clear();
    timerTick(); // the display does not fight the hand
    EXPECT_FALSE(syncToggle().getToggleState());

    dragTo(knob, 400);
    dragTo(knob, 450);
    EXPECT_TRUE(host.events.empty()) << "writes after the outside mode change are discarded";
    EXPECT_EQ(plainValue(processor.parameters, parameterId::time), 350.0f);

    endDrag(knob);
    EXPECT_EQ(host.events, (Events { "time end" })) << "the gesture the drag opened is the one closed";
    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/4 dotted");
    EXPECT_EQ(knobPosition(), 6);
}

// The mirror case: a stale position written here would turn sync back on against the host's
// change. The begin event fell before the clear, so only the end remains.
TEST_F(TimeControl, HostLeavingSyncDuringASyncDragAlsoFreezesIt)
{
    enterSyncAt(5);
    auto& knob = timeKnob();
    beginDrag(knob);
    setPlainValue(processor.parameters, parameterId::sync, 0.0f);
    host.clear();

    dragTo(knob, 7);
    endDrag(knob);

    EXPECT_EQ(host.events, (Events { "sync end" }));
    EXPECT_EQ(plainValue(processor.parameters, parameterId::sync), 0.0f);
    EXPECT_FALSE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "300 ms");
}

// Only a change of mode freezes a drag. Going from 5 to 2 keeps sync on, so the positions keep
// their meaning and the hand wins over the host's value.
TEST_F(TimeControl, HostChangingTheDivisionDuringASyncDragDoesNotStopTheDrag)
{
    enterSyncAt(5);
    auto& knob = timeKnob();
    beginDrag(knob);
    setPlainValue(processor.parameters, parameterId::sync, 2.0f);
    host.clear();

    dragTo(knob, 7);
    endDrag(knob);

    EXPECT_EQ(host.events, (Events { "sync=7", "sync end" }));
    EXPECT_EQ(timeReadout(), "1/2");
}

// Without the closing event the host would go on treating the parameter as held by the user after
// the editor is gone. The order matters in each pass: the tick must show the new mode before the
// drag begins, or the first move would be dropped as stale.
TEST_F(TimeControl, ClosingTheEditorMidDragEndsTheGesture)
{
    for (const bool sync : { false, true })
    {
        SCOPED_TRACE(sync ? "sync mode" : "free mode");

        if (editor == nullptr)
            editor.reset(processor.createEditorIfNeeded());

        setPlainValue(processor.parameters, parameterId::sync, sync ? 5.0f : 0.0f);
        timerTick();
        host.clear();

        // Fetched again in each pass, because closing the editor destroys the knob that the
        // previous reference named.
        auto& knob = timeKnob();
        beginDrag(knob);
        dragTo(knob, sync ? 6.0 : 500.0);
        closeEditor();

        const std::string id = sync ? parameterId::sync : parameterId::time;
        EXPECT_EQ(host.gestures(), (Events { id + " begin", id + " end" }));
    }
}

// No tick is run after the editor is created, so its constructor alone must show the parameter's
// state.
TEST_F(TimeControl, NewEditorShowsTheRestoredDivision)
{
    closeEditor();
    setPlainValue(processor.parameters, parameterId::sync, 4.0f);
    editor.reset(processor.createEditorIfNeeded());

    EXPECT_TRUE(syncToggle().getToggleState());
    EXPECT_EQ(timeReadout(), "1/8 dotted");
    EXPECT_EQ(knobPosition(), 4);
}
} // namespace
