/*
 * Drives the two-thumb filter slider with made-up mouse events and checks which parameters it
 * writes, which gestures a host would see and what is painted. The press, dragTo and release
 * helpers deliver pending messages after their event, because the slider's value reports arrive
 * asynchronously; a test that calls mouseDrag directly leaves the report queued. Parameters and
 * slider act on each other in both directions, so a HostRecorder attached after the set-up shows
 * whether merely displaying a value wrote it back.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "editor/WarblerRangeSlider.h"
#include "support/HostRecorder.h"
#include "support/MouseEvents.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

namespace juce::detail
{
// Declared by hand because JUCE's public headers do not offer it; the parameter type must match
// JUCE's, or the tests will not link.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace parameterId = warbler::parameterId;

namespace
{
constexpr int sliderWidth = 222; // the slider's size in the editor
constexpr int sliderHeight = 28;
constexpr float centreY = sliderHeight / 2.0f;

// The slider reports value changes asynchronously, as a host's message loop would deliver them
// between mouse events.
void deliverPendingMessages()
{
    // Runs until the queue is empty, when the call returns false. The limit of 100 ends the loop
    // if handling one message keeps posting another.
    for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

class RangeSliderDrive : public ::testing::Test
{
protected:
    RangeSliderDrive() { slider->setBounds(0, 0, sliderWidth, sliderHeight); }

    void setParameter(const char* id, float hertz)
    {
        setPlainValue(processor.parameters, id, hertz);
        deliverPendingMessages();
    }

    // Where JUCE puts a value along this slider, so a test can grab a thumb or aim at a frequency.
    float xOf(double hertz) const { return slider->getPositionOfValue(hertz); }

    juce::MouseEvent event(float x, bool shift = false) const
    {
        return leftButtonEvent(*slider, { x, centreY }, downPosition, shift ? juce::ModifierKeys::shiftModifier : 0);
    }

    void press(float x, bool shift = false)
    {
        // Has to come first, since event() puts this position into every event as the mouse-down
        // point. Drag distances count from it, and an old value would measure them from the
        // previous press.
        downPosition = { x, centreY };
        slider->mouseDown(event(x, shift));
        deliverPendingMessages();
    }

    void dragTo(float x, bool shift = false)
    {
        slider->mouseDrag(event(x, shift));
        deliverPendingMessages();
    }

    void release(float x, bool shift = false)
    {
        slider->mouseUp(event(x, shift));
        deliverPendingMessages();
    }

    // Drags in several steps, as a real mouse would report it.
    void drag(float fromX, float toX, bool shift = false)
    {
        press(fromX, shift);

        // From 100 to 50 the mouse reports 90, 80, 70, 60 and 50, so the release that follows adds
        // no further movement.
        for (int step = 1; step <= 5; ++step)
            dragTo(fromX + (toX - fromX) * (float)step / 5.0f, shift);

        release(toX, shift);
    }

    // Declared before the slider, which is built from its parameters and has to be destroyed
    // first. The slider is held by pointer so that a test can destroy it in the middle of a drag.
    WarblerProcessor processor;
    std::unique_ptr<WarblerRangeSlider> slider = std::make_unique<WarblerRangeSlider>(processor.parameters);
    juce::Point<float> downPosition;
};

using Events = std::vector<std::string>;

// Each thumb drives its own corner: a drag writes only that one, inside one gesture.
struct ThumbDrag
{
    const char* name;
    // The drag grabs at fromHertz, which must be where the thumb sits at that time: 20 and 20000
    // are the corners a new processor starts with.
    double fromHertz, toHertz;
    const char* dragged;
    float landsNear, tolerance;
    const char* untouched;
    float untouchedValue;
};

void PrintTo(const ThumbDrag& c, std::ostream* out)
{
    *out << c.name << " from " << c.fromHertz << " Hz to " << c.toHertz << " Hz";
}

// WithParamInterface instead of TestWithParam, because RangeSliderDrive already brings in
// testing::Test and a second copy would make the base ambiguous.
class RangeSliderThumbDrag : public RangeSliderDrive, public ::testing::WithParamInterface<ThumbDrag>
{
};

TEST_P(RangeSliderThumbDrag, WritesOnlyTheDraggedCornerInsideOneGesture)
{
    const auto& c = GetParam();
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    drag(xOf(c.fromHertz), xOf(c.toHertz));

    EXPECT_NEAR(plainValue(processor.parameters, c.dragged), c.landsNear, c.tolerance);
    EXPECT_EQ(plainValue(processor.parameters, c.untouched), c.untouchedValue);
    const std::string id = c.dragged;
    // The drag has five steps, and folded() is expected to show their writes as one value entry:
    // the order matters here, not the number of writes.
    EXPECT_EQ(recorder.folded(), (Events { id + " begin", id + " value", id + " end" }));
}

INSTANTIATE_TEST_SUITE_P(BothThumbs, RangeSliderThumbDrag,
                         ::testing::Values(ThumbDrag { "RightThumb", 20000.0, 1000.0, parameterId::filterLp, 1000.0f,
                                                       1.0f, parameterId::filterHp, 20.0f },
                                           ThumbDrag { "LeftThumb", 20.0, 300.0, parameterId::filterHp, 300.0f, 0.5f,
                                                       parameterId::filterLp, 20000.0f }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RangeSliderDrive, GestureOpensAtMouseDownAndClosesAtMouseUp)
{
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    press(xOf(20000.0));
    // The press alone opens the gesture and writes no value, so a host learns of the touch before
    // the first change.
    EXPECT_EQ(recorder.events, (Events { "filterLp begin" }));

    dragTo(xOf(5000.0));
    EXPECT_EQ(recorder.folded(), (Events { "filterLp begin", "filterLp value" }));

    release(xOf(5000.0));
    EXPECT_EQ(recorder.folded(), (Events { "filterLp begin", "filterLp value", "filterLp end" }));
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 5000.0f, 5.0f);
}

TEST_F(RangeSliderDrive, ValueStillQueuedAtMouseUpIsWrittenInsideTheGesture)
{
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    press(xOf(20000.0));
    slider->mouseDrag(event(xOf(4000.0))); // released before the value report is delivered
    // release() calls mouseUp before it delivers messages, so the 4000 Hz report is still queued
    // as the drag ends. Closing the gesture first would put the value after its end, or lose it.
    release(xOf(4000.0));

    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 4000.0f, 4.0f);
    EXPECT_NEAR(slider->getMaxValue(), 4000.0, 4.0);
    EXPECT_EQ(recorder.folded(), (Events { "filterLp begin", "filterLp value", "filterLp end" }));
}

TEST_F(RangeSliderDrive, DraggingPastTheOtherThumbLeavesTheCrossedPairUnwritten)
{
    setParameter(parameterId::filterLp, 1000.0f);
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    press(xOf(20.0));
    slider->mouseDrag(event(xOf(8000.0)));
    release(xOf(8000.0)); // the drag's value report arrives after the drag has ended

    // Only the dragged corner moves; the display meets at the mean and nothing writes it back.
    EXPECT_EQ(recorder.folded(), (Events { "filterHp begin", "filterHp value", "filterHp end" }));
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 1000.0f, 0.01f);
    const float hp = plainValue(processor.parameters, parameterId::filterHp);
    EXPECT_GT(hp, 1000.0f);
    // The expected mean uses the value really stored: for a high-pass of 8000 both thumbs would
    // show the root of 8000 times 1000, about 2828 Hz.
    EXPECT_NEAR(slider->getMinValue(), std::sqrt(hp * 1000.0), 0.5);
    EXPECT_NEAR(slider->getMaxValue(), std::sqrt(hp * 1000.0), 0.5);
}

TEST_F(RangeSliderDrive, ShiftDragMovesTheThumbTenTimesLessThanTheMouse)
{
    const float start = xOf(20000.0);

    drag(start, start - 10.0f);
    const float plainTenPixels = plainValue(processor.parameters, parameterId::filterLp);
    // Makes sure that ten pixels change the value clearly; a thumb that did not move at all would
    // otherwise pass the comparison below.
    ASSERT_LT(plainTenPixels, 19000.0f);

    // Back to the top, so that start holds the thumb again. The 100 pixels with shift must then
    // equal the 10 pixels measured above.
    setParameter(parameterId::filterLp, 20000.0f);
    HostRecorder recorder(processor, HostRecorder::Values::hidden);
    drag(start, start - 100.0f, true);

    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), plainTenPixels, plainTenPixels * 1e-4f);
    EXPECT_EQ(plainValue(processor.parameters, parameterId::filterHp),
              20.0f); // JUCE's shift moves the other thumb along, but never writes it
    EXPECT_EQ(recorder.folded(), (Events { "filterLp begin", "filterLp value", "filterLp end" }));
}

TEST_F(RangeSliderDrive, PressingShiftMidDragJumpsToATenthOfTheWayFromTheMouseDownPoint)
{
    const float start = xOf(20000.0);

    drag(start, start - 10.0f);
    const float plainTenPixels = plainValue(processor.parameters, parameterId::filterLp);
    setParameter(parameterId::filterLp, 20000.0f);

    press(start);
    dragTo(start - 100.0f);
    EXPECT_LT(plainValue(processor.parameters, parameterId::filterLp), plainTenPixels);

    // The mouse stays where it is and only shift changes. The distance is counted anew from the
    // press, 100 pixels divided by 10, so the thumb jumps back to the 10-pixel value; slowing only
    // later movement would leave it at the 100-pixel one.
    dragTo(start - 100.0f, true);
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), plainTenPixels, plainTenPixels * 1e-4f);
    release(start - 100.0f, true);
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), plainTenPixels, plainTenPixels * 1e-4f)
        << "letting go keeps the value";
}

TEST_F(RangeSliderDrive, CrossedCornersShowAtTheirMeanAndAreNotWrittenBack)
{
    setParameter(parameterId::filterHp, 4000.0f);
    setParameter(parameterId::filterLp, 1000.0f);

    EXPECT_NEAR(slider->getMinValue(), 2000.0, 0.01);
    EXPECT_NEAR(slider->getMaxValue(), 2000.0, 0.01);

    HostRecorder recorder(processor, HostRecorder::Values::hidden);
    slider->refresh();
    deliverPendingMessages();
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterHp), 4000.0f, 0.01f);
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 1000.0f, 0.01f);
    EXPECT_TRUE(recorder.events.empty());

    // Until the user moves a thumb: then only that corner is written.
    drag(xOf(2000.0) - 1.0f, xOf(500.0));
    // The press was one pixel left of the shared position, which picks the high-pass thumb. With
    // 500 below 1000 the pair is no longer crossed, so the slider shows both values as stored.
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterHp), 500.0f, 0.5f);
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 1000.0f, 0.01f);
    EXPECT_EQ(recorder.folded(), (Events { "filterHp begin", "filterHp value", "filterHp end" }));
    EXPECT_NEAR(slider->getMinValue(), 500.0, 0.5);
    EXPECT_NEAR(slider->getMaxValue(), 1000.0, 0.01);
}

TEST_F(RangeSliderDrive, BrokenParameterValuesAreShownSanitisedAndNotWrittenBack)
{
    // A host may hand over anything; setValue stores it without telling anyone.
    for (const char* id : { parameterId::filterHp, parameterId::filterLp })
        processor.parameters.getParameter(id)->setValue(std::numeric_limits<float>::quiet_NaN());
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    // Has to be called by hand, as the silent setValue gives the slider nothing to react to.
    slider->refresh();
    deliverPendingMessages();

    EXPECT_EQ(slider->getMinValue(), 20.0);
    EXPECT_EQ(slider->getMaxValue(), 20000.0);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(RangeSliderDrive, ChangeNotFromADragWritesBothCornersAsCompleteGestures)
{
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    // Synchronous, so the writes are done when the call returns. With no thumb held there is no
    // open gesture, and each corner needs its own begin and end.
    slider->setMinAndMaxValues(200.0, 8000.0, juce::sendNotificationSync);

    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterHp), 200.0f, 0.05f);
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 8000.0f, 0.5f);
    EXPECT_EQ(recorder.events, (Events { "filterHp begin", "filterHp value", "filterHp end", "filterLp begin",
                                         "filterLp value", "filterLp end" }));
}

TEST_F(RangeSliderDrive, DestroyingTheSliderMidDragClosesItsGestureOnce)
{
    HostRecorder recorder(processor, HostRecorder::Values::hidden);

    press(xOf(20000.0));
    dragTo(xOf(3000.0));
    // No mouseUp will come, so the slider has to end the gesture as it goes, or the host would
    // take the thumb as still held. Messages are delivered afterwards to show that nothing queued
    // adds a second end.
    slider.reset();
    deliverPendingMessages();

    EXPECT_EQ(recorder.folded(), (Events { "filterLp begin", "filterLp value", "filterLp end" }));
    EXPECT_NEAR(plainValue(processor.parameters, parameterId::filterLp), 3000.0f, 3.0f);
}

TEST_F(RangeSliderDrive, AutomationMovesTheThumbsWithoutGestures)
{
    HostRecorder recorder(processor, HostRecorder::Values::hidden);
    setParameter(parameterId::filterHp, 150.0f);
    setParameter(parameterId::filterLp, 9000.0f);

    EXPECT_NEAR(slider->getMinValue(), 150.0, 0.01);
    EXPECT_NEAR(slider->getMaxValue(), 9000.0, 0.5);
    EXPECT_EQ(recorder.events, (Events { "filterHp value", "filterLp value" })); // only our own two writes
}

// Painting: the thumbs' grip lines sit where the logarithmic scale puts the corners.
class RangeSliderPainting : public RangeSliderDrive
{
protected:
    juce::Image snapshot() { return slider->createComponentSnapshot(slider->getLocalBounds(), true, 1.0f); }

    // The track runs from 10 to 212, ten pixels in from each end of the 222-pixel slider, and 1000
    // is 20000 / 20. For 2000 Hz, log 100 / log 1000 is 2/3, so x is 10 + 134.67 = 144.67.
    static float xOnTrack(double hertz) { return 10.0f + 202.0f * (float)(std::log(hertz / 20.0) / std::log(1000.0)); }

    // The grip line is one pixel wide and straddles pixel edges, so look at the two columns
    // it touches and ask for ink clearly darker than the thumb's paper.
    static bool hasGripLineAt(const juce::Image& image, float x, int y)
    {
        // For x = 10 these are columns 9 and 10. Each holds only part of the line, so the check
        // below asks for a margin under the paper's brightness and not for the ink's exact colour.
        const int column = juce::roundToInt(x);
        const float darkest = juce::jmin(image.getPixelAt(column - 1, y).getPerceivedBrightness(),
                                         image.getPixelAt(column, y).getPerceivedBrightness());
        return darkest < juce::Colour(0xfff3d5a7).getPerceivedBrightness() - 0.15f;
    }
};

TEST_F(RangeSliderPainting, BypassedThumbsSitAtTheTrackEnds)
{
    const auto image = snapshot();
    ASSERT_TRUE(image.isValid());

    const int y = (int)centreY + 2;
    EXPECT_TRUE(hasGripLineAt(image, 10.0f, y));
    EXPECT_TRUE(hasGripLineAt(image, sliderWidth - 10.0f, y));
    EXPECT_EQ(image.getPixelAt(12, y).getARGB(), 0xfff3d5a7u); // thumb fill beside the grip line

    // Sage-green pass band between the thumbs, the background outside the rounded strip.
    EXPECT_EQ(image.getPixelAt(sliderWidth / 2, (int)centreY).getARGB(), 0xff779d80u);
    EXPECT_EQ(image.getPixelAt(sliderWidth / 2, 2).getAlpha(), 0);
}

TEST_F(RangeSliderPainting, CrossedCornersDrawBothThumbsAtTheMean)
{
    setParameter(parameterId::filterHp, 4000.0f);
    setParameter(parameterId::filterLp, 1000.0f);
    const auto image = snapshot();

    const float x = xOnTrack(2000.0);
    const int y = (int)centreY + 2;
    EXPECT_TRUE(hasGripLineAt(image, x, y));
    // Column 147: 144.67 rounds to 145, and two more columns clear the grip line.
    EXPECT_EQ(image.getPixelAt(juce::roundToInt(x) + 2, y).getARGB(), 0xfff3d5a7u);
    EXPECT_FALSE(hasGripLineAt(image, 10.0f, y)); // nothing left at the ends
    EXPECT_FALSE(hasGripLineAt(image, sliderWidth - 10.0f, y));
}
} // namespace
