#include "editor/WarblerFireSlider.h"
#include "editor/WarblerPitchButton.h"
#include "editor/WarblerReel.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

bool looksFiery(juce::Colour c)
{
    return c.getRed() > 200 && c.getBlue() < 100;
}

bool clearlyDiffers(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
               std::abs(a.getBlue() - b.getBlue()) >
           60;
}

struct FireSliderFixture : ::testing::Test
{
    WarblerFireSlider slider;

    FireSliderFixture() { slider.setBounds(0, 0, 67, 23); }

    juce::Image at(double burn)
    {
        slider.setValue(burn, juce::dontSendNotification);
        return snapshot(slider);
    }
};

// A drag along the flame sweeps the whole burn range, left to right, in tenths of a percent.
TEST_F(FireSliderFixture, DraggingAlongItSweepsNoBurnToFullBurnInTenths)
{
    const float y = 12.0f;
    const juce::Point<float> down { 0.0f, y };
    slider.mouseDown(leftButtonEvent(slider, down, down));
    EXPECT_EQ(slider.getValue(), 0.0);

    for (const float x : { 20.0f, 33.5f, 50.0f })
    {
        slider.mouseDrag(leftButtonEvent(slider, { x, y }, down));
        const double value = slider.getValue();
        EXPECT_GT(value, 0.0) << x;
        EXPECT_LT(value, 100.0) << x;
        EXPECT_NEAR(value * 10.0, std::round(value * 10.0), 1.0e-9) << x << ": " << value;
    }

    slider.mouseDrag(leftButtonEvent(slider, { 200.0f, y }, down));
    EXPECT_EQ(slider.getValue(), 100.0) << "past the right end is full burn";
    slider.mouseUp(leftButtonEvent(slider, { 200.0f, y }, down));

    const auto handler = slider.createAccessibilityHandler();
    EXPECT_EQ(handler->getTitle(), "BURN");
    EXPECT_EQ(handler->getDescription(), "Continuous tape burn saturation, 0 to 100 percent");
}

// With a 67 x 23 slider the flame's box runs from x = 24.5 to 43.5; x = 30 lies in its left
// half and x = 38 in its right half, both inside the flame at y = 12.
TEST_F(FireSliderFixture, FlameFillsFromTheLeftAsBurnRises)
{
    const auto cold = at(0.0);
    EXPECT_FALSE(looksFiery(cold.getPixelAt(30, 12)));
    EXPECT_FALSE(looksFiery(cold.getPixelAt(38, 12)));
    EXPECT_EQ(cold.getPixelAt(10, 6), cold.getPixelAt(56, 6)) << "no glow without burn";

    const auto half = at(50.0);
    EXPECT_TRUE(looksFiery(half.getPixelAt(30, 12)));
    EXPECT_FALSE(looksFiery(half.getPixelAt(38, 12)));

    const auto full = at(100.0);
    EXPECT_TRUE(looksFiery(full.getPixelAt(30, 12)));
    EXPECT_TRUE(looksFiery(full.getPixelAt(38, 12)));
}

TEST_F(FireSliderFixture, BodyDarkensTowardsCharredBrown)
{
    const auto cold = at(0.0).getPixelAt(4, 12);
    const auto hot = at(100.0).getPixelAt(4, 12);
    EXPECT_GT(cold.getBrightness(), 0.8f);
    EXPECT_LT(hot.getBrightness(), 0.45f);
}

TEST_F(FireSliderFixture, SparkTravelsAlongTheGroove)
{
    // The spark sits at x = 6 at no burn and at x = W - 4 = 61 at full burn, 5 pixels above the bottom.
    const auto cold = at(0.0);
    const auto full = at(100.0);
    EXPECT_TRUE(clearlyDiffers(cold.getPixelAt(6, 19), cold.getPixelAt(61, 19)));
    EXPECT_TRUE(clearlyDiffers(full.getPixelAt(61, 19), full.getPixelAt(6, 19)));
}

// What a screen reader says for each glide number, and a click toggles the key on and off.
TEST(PitchButton, SpeaksTheGlideOfItsNumberAndTogglesOnClick)
{
    const struct
    {
        int index;
        const char* name;
        const char* description;
    } cases[] = {
        { 1, "GLIDE DOWN", "Emphasised tail slide: down about 42 cents" },
        { 2, "GLIDE DOWN TWO", "Emphasised middle/end slides: down 42, then up 30 cents" },
        { 3, "GLIDE DOWN THREE", "Emphasised third/three-quarter/end slides: down 42, up 30, down 42 cents" },
        { 4, "GLIDE UP", "Emphasised tail slide: up about 42 cents" },
        { 5, "GLIDE UP TWO", "Emphasised middle/end slides: up 42, then down 45 cents" },
        { 6, "GLIDE UP THREE", "Emphasised third/three-quarter/end slides: up 42, down 30, up 42 cents" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        WarblerPitchButton button(c.index);
        const auto handler = static_cast<juce::Component&>(button).createAccessibilityHandler();
        EXPECT_EQ(handler->getTitle(), c.name);
        EXPECT_EQ(handler->getDescription(), c.description);

        // triggerClick() posts the click, as a mouse or key press arrives through the message loop.
        button.triggerClick();
        EXPECT_TRUE(runMessagesUntil([&] { return button.getToggleState(); }, 2000));
        button.triggerClick();
        EXPECT_TRUE(runMessagesUntil([&] { return !button.getToggleState(); }, 2000));
    }
}

struct PitchButtonPicture
{
    juce::Image image;

    explicit PitchButtonPicture(int index, bool on = false)
    {
        WarblerPitchButton button(index);
        button.setBounds(0, 0, 36, 24);
        button.setToggleState(on, juce::dontSendNotification);
        image = snapshot(button);
    }

    juce::Colour body() const { return image.getPixelAt(4, 12); }
    bool inked(int x, int y) const { return clearlyDiffers(image.getPixelAt(x, y), body()); }
};

// On a 36 x 24 key the centre is (18, 12); two arrows 11 apart stand at x = 12.5 and 23.5.
// A down arrow's left wing crosses pixel (10, 14), an up arrow's crosses (10, 9).
TEST(PitchButton, ArrowsShowTheShapeOfTheGlide)
{
    const PitchButtonPicture two(2);
    EXPECT_TRUE(two.inked(12, 12));
    EXPECT_TRUE(two.inked(23, 12));
    EXPECT_FALSE(two.inked(18, 12)) << "nothing between two arrows";
    EXPECT_TRUE(two.inked(10, 14));
    EXPECT_FALSE(two.inked(10, 9));

    const PitchButtonPicture five(5);
    EXPECT_TRUE(five.inked(10, 9));
    EXPECT_FALSE(five.inked(10, 14));

    // Three arrows 9 apart at x = 9, 18 and 27; the middle one of button 6 points down.
    const PitchButtonPicture six(6);
    EXPECT_TRUE(six.inked(17, 12));
    EXPECT_TRUE(six.inked(15, 14));
    EXPECT_FALSE(six.inked(15, 9));

    const PitchButtonPicture one(1);
    EXPECT_TRUE(one.inked(17, 12));
    EXPECT_FALSE(one.inked(12, 12)) << "a single arrow in the middle";
}

TEST(PitchButton, TurningOnChangesBodyAndArrowColours)
{
    const PitchButtonPicture off(4, false);
    const PitchButtonPicture on(4, true);
    EXPECT_GT(off.body().getRed(), 200);
    EXPECT_LT(on.body().getRed(), 100);
    EXPECT_GT(on.body().getGreen(), on.body().getRed());
    EXPECT_GT(on.image.getPixelAt(17, 12).getBrightness(), 0.85f) << "light arrows on the dark key";
}

struct ReelFixture : ::testing::Test
{
    WarblerReel reel;

    ReelFixture()
    {
        // Left half red, right half blue: the rotation shows where the halves go.
        juce::Image picture(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(picture);
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, 20, 40);
        g.setColour(juce::Colours::blue);
        g.fillRect(20, 0, 20, 40);

        reel.image = picture;
        reel.setBounds(0, 0, 20, 20);
    }
};

TEST_F(ReelFixture, DrawsNothingWithoutAPicture)
{
    reel.image = {};
    const auto picture = snapshot(reel);
    EXPECT_EQ(picture.getPixelAt(10, 10).getAlpha(), 0);
}

TEST_F(ReelFixture, PictureIsStretchedUprightAndClippedToACircle)
{
    const auto picture = snapshot(reel);
    EXPECT_EQ(picture.getPixelAt(4, 10), juce::Colour(juce::Colours::red));
    EXPECT_EQ(picture.getPixelAt(15, 10), juce::Colour(juce::Colours::blue));
    EXPECT_EQ(picture.getPixelAt(0, 0).getAlpha(), 0) << "square corners never show";
    EXPECT_EQ(picture.getPixelAt(19, 19).getAlpha(), 0);
}

TEST_F(ReelFixture, PositiveAngleTurnsClockwise)
{
    reel.angle = juce::MathConstants<float>::halfPi;
    const auto picture = snapshot(reel);
    EXPECT_EQ(picture.getPixelAt(10, 4), juce::Colour(juce::Colours::red)) << "left half turned to the top";
    EXPECT_EQ(picture.getPixelAt(10, 15), juce::Colour(juce::Colours::blue));
}
} // namespace
