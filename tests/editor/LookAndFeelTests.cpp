/*
 * Draws knobs, toggles, tooltips and menu rows into off-screen images and compares them pixel by
 * pixel, to pin down which inputs change a drawing and which must not. The fixture's helpers build
 * a fresh component for each picture, set its style, title, text or ID, and call the look and feel
 * directly, so no window takes part. Such comparisons work because the hand-cut shapes come from
 * fixed seeds: equal inputs give equal pictures. The remaining tests read outline corners, fonts
 * and text layouts as numbers, or measure the contrast between two colours.
 */
#include "editor/DrawingStyle.h"
#include "editor/KnobDrawing.h"
#include "editor/TooltipLayout.h"
#include "editor/WarblerLookAndFeel.h"
#include "editor/WobblyCircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <vector>

namespace
{
// Starts from a fully transparent image, so pixels that the callback leaves alone are equal in any
// two pictures of the same size.
juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Compares a region of two images, the second one read at an offset.
bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, juce::Point<int> offsetInB = {})
{
    // Compares colour and alpha exactly and stops at the first difference. With an offset of (20,
    // 10), pixel (5, 5) of a is held against (25, 15) of b. JUCE returns transparent for a
    // position outside the image.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x + offsetInB.x, y + offsetInB.y))
                return false;

    return true;
}

// Pixels whose colour differs by more than rounding noise in any channel.
int countClearlyDifferentPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area,
                                juce::Point<int> offsetInB)
{
    // A channel may differ by up to and including 24. A pixel counts once, however many of its
    // channels exceed that.
    constexpr int tolerance = 24;
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pa = a.getPixelAt(x, y);
            const auto pb = b.getPixelAt(x + offsetInB.x, y + offsetInB.y);

            if (std::abs(pa.getRed() - pb.getRed()) > tolerance ||
                std::abs(pa.getGreen() - pb.getGreen()) > tolerance ||
                std::abs(pa.getBlue() - pb.getBlue()) > tolerance ||
                std::abs(pa.getAlpha() - pb.getAlpha()) > tolerance)
                ++count;
        }

    return count;
}

// WCAG relative luminance and contrast ratio.
double linearChannel(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Runs from 0 for black to 1 for white. Alpha plays no part, so it only suits opaque colours.
double luminance(juce::Colour c)
{
    return 0.2126 * linearChannel(c.getFloatRed()) + 0.7152 * linearChannel(c.getFloatGreen()) +
           0.0722 * linearChannel(c.getFloatBlue());
}

// The order of the colours does not matter, as the lighter one always goes on top. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21.
double contrast(juce::Colour a, juce::Colour b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    // Images of different size are unequal before any pixel is read.
    return a.getBounds() == b.getBounds() && samePixels(a, b, a.getBounds());
}

// Collects the end points of moves and straight lines. Closing a sub-path adds no point, so the
// first corner is not repeated at the end, and curves would be left out.
std::vector<juce::Point<float>> cornersOf(const juce::Path& path)
{
    std::vector<juce::Point<float>> corners;

    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            corners.emplace_back(it.x1, it.y1);

    return corners;
}

TEST(WobblyCircle, SameSeedGivesTheSameOutlineAndRadiusStaysWithinTheWobble)
{
    const float cx = 40.0f, cy = 30.0f, r = 20.0f;
    const auto first = warbler::makeWobblyCircle(cx, cy, r, 1709);
    const auto again = warbler::makeWobblyCircle(cx, cy, r, 1709);
    const auto other = warbler::makeWobblyCircle(cx, cy, r, 1710);

    // The text form of a path holds all its coordinates, so equal strings mean equal outlines.
    EXPECT_EQ(first.toString(), again.toString());
    EXPECT_NE(first.toString(), other.toString());

    const auto corners = cornersOf(first);
    ASSERT_EQ(corners.size(), 42u);
    // y grows downwards, so a first corner with the centre's x and a smaller y is at the top. The
    // wobble changes only the distance from the centre there, not the direction.
    EXPECT_FLOAT_EQ(corners[0].x, cx) << "the outline starts at twelve o'clock";
    EXPECT_LT(corners[0].y, cy);
    EXPECT_GT(corners[1].x, cx) << "and runs clockwise";

    // Start values beyond both limits, so the first corner replaces each of them.
    float smallest = r * 2.0f, largest = 0.0f;

    for (const auto& corner : corners)
    {
        const float distance = corner.getDistanceFrom({ cx, cy });
        smallest = juce::jmin(smallest, distance);
        largest = juce::jmax(largest, distance);
    }

    // For r = 20 the corners must lie between 19.3 and 20.2 from the centre, and the farthest must
    // be more than 0.2 farther out than the nearest. The small extra term allows for float
    // rounding.
    EXPECT_GE(smallest, 0.965f * r - 1.0e-4f);
    EXPECT_LE(largest, 1.01f * r + 1.0e-4f);
    EXPECT_GT(largest - smallest, 0.01f * r) << "a true circle is not hand-cut";
}

// One seed is one shape at any size and place: all small knobs share their face, scaled to
// their radius, and a knob keeps its outline when only its size changes.
TEST(WobblyCircle, ASeedIsOneShapeScaledToTheRadiusAndMovedToTheCentre)
{
    // The outline at radius 1 around the origin serves as the pattern: each corner elsewhere must
    // be the centre plus r times the matching corner here.
    const auto unit = cornersOf(warbler::makeWobblyCircle(0.0f, 0.0f, 1.0f, 8119));
    ASSERT_EQ(unit.size(), 42u);

    for (const auto& [cx, cy, r] :
         { std::tuple { 11.5f, 11.5f, 10.0f }, std::tuple { 200.0f, -30.0f, 42.0f }, std::tuple { 3.0f, 4.0f, 0.5f } })
    {
        const auto corners = cornersOf(warbler::makeWobblyCircle(cx, cy, r, 8119));
        ASSERT_EQ(corners.size(), unit.size());

        for (size_t k = 0; k < corners.size(); ++k)
        {
            // The tolerance grows with the radius, as float error does: 0.001 at radius 10 and
            // 0.0042 at radius 42.
            EXPECT_NEAR(corners[k].x, cx + r * unit[k].x, 1.0e-4f * r) << "corner " << k << " at radius " << r;
            EXPECT_NEAR(corners[k].y, cy + r * unit[k].y, 1.0e-4f * r) << "corner " << k << " at radius " << r;
        }
    }

    // No radius is no shape, not a failure.
    EXPECT_TRUE(warbler::makeWobblyCircle(5.0f, 5.0f, 0.0f, 8119).getBounds().isEmpty());
}

using warbler::DrawingStyle;

struct LookAndFeelFixture : ::testing::Test
{
    WarblerLookAndFeel lookAndFeel;

    // The position goes straight to the drawing call, so the slider's own value and range have no
    // effect. 0.4 of the way from -2.4 to 2.4 radians is -2.4 + 0.4 x 4.8 = -0.48.
    juce::Image renderKnob(DrawingStyle style, int size, float position = 0.4f, const juce::String& title = {})
    {
        juce::Slider slider;
        slider.setTitle(title);
        warbler::setDrawingStyle(slider, style);
        return render(size, size,
                      [&](juce::Graphics& g)
                      { lookAndFeel.drawRotarySlider(g, 0, 0, size, size, position, -2.4f, 2.4f, slider); });
    }

    // The drawing call receives no size, so the button itself must be given one first. The two
    // false arguments mean neither hovered nor pressed.
    juce::Image renderToggle(DrawingStyle style, const juce::String& text, const juce::String& id = {}, bool on = false,
                             int width = 58, int height = 28, const juce::String& title = {})
    {
        juce::ToggleButton button(text);
        button.setTitle(title);
        button.setComponentID(id);
        warbler::setDrawingStyle(button, style);
        button.setSize(width, height);
        button.setToggleState(on, juce::dontSendNotification);
        return render(width, height, [&](juce::Graphics& g) { lookAndFeel.drawToggleButton(g, button, false, false); });
    }
};

// The drawing comes from the style property alone: titles are what screen readers speak
// and may be anything.
TEST_F(LookAndFeelFixture, KnobStyleIsChosenByTheStylePropertyNotTheTitle)
{
    // The reference pictures come from the knob functions themselves, with the same geometry that
    // renderKnob() passes through the look and feel.
    const auto small = render(40, 40,
                              [](juce::Graphics& g) {
                                  warbler::drawSmallKnob(g, { 0, 0, 40, 40, 0.4f, -2.4f, 2.4f });
                              });
    const auto large = render(40, 40,
                              [](juce::Graphics& g) {
                                  warbler::drawLargeKnob(g, { 0, 0, 40, 40, 0.4f, -2.4f, 2.4f });
                              });
    // If both knobs looked alike, the comparisons below would pass whichever one was drawn, so the
    // test stops here in that case.
    ASSERT_FALSE(sameImage(small, large));

    // Titles that the editor really uses, and an empty one: none of them may switch the drawing.
    for (const auto* title : { "OUTPUT", "WIDTH", "Jump Vol", "" })
    {
        EXPECT_TRUE(sameImage(renderKnob(DrawingStyle::smallKnob, 40, 0.4f, title), small)) << title;
        EXPECT_TRUE(sameImage(renderKnob(DrawingStyle::standard, 40, 0.4f, title), large)) << title;
    }

    juce::Slider unstyled;
    const auto plain = render(
        40, 40, [&](juce::Graphics& g) { lookAndFeel.drawRotarySlider(g, 0, 0, 40, 40, 0.4f, -2.4f, 2.4f, unstyled); });
    EXPECT_TRUE(sameImage(plain, large)) << "a slider without a style is a large knob";
}

TEST_F(LookAndFeelFixture, LargeKnobShapeDependsOnItsDrawingOriginOnly)
{
    // The image leaves room around the 90-pixel knob: moved to (20, 10) it ends at (110, 100),
    // still inside 120 x 120.
    const auto drawAt = [](int x, int y)
    {
        return render(120, 120,
                      [=](juce::Graphics& g) {
                          warbler::drawLargeKnob(g, { x, y, 90, 90, 0.3f, -2.4f, 2.4f });
                      });
    };

    const auto atOrigin = drawAt(0, 0);
    // Drawing twice at one origin must repeat exactly; otherwise the difference found below could
    // be mere chance.
    EXPECT_TRUE(sameImage(atOrigin, drawAt(0, 0)));

    // Moved by whole pixels, an unseeded knob would be the same picture shifted; the seeded
    // wobble and fibres make it a different cut-out.
    EXPECT_GT(countClearlyDifferentPixels(atOrigin, drawAt(20, 10), { 0, 0, 90, 90 }, { 20, 10 }), 40);
}

TEST_F(LookAndFeelFixture, ValueArcGrowsWithThePosition)
{
    EXPECT_FALSE(sameImage(renderKnob(DrawingStyle::standard, 90, 0.0f), renderKnob(DrawingStyle::standard, 90, 1.0f)));
    // The small knob has a pointer but no arc: position still changes it.
    EXPECT_FALSE(
        sameImage(renderKnob(DrawingStyle::smallKnob, 40, 0.0f), renderKnob(DrawingStyle::smallKnob, 40, 1.0f)));
}

TEST_F(LookAndFeelFixture, ToggleStyleIsChosenByTheStylePropertyNotTheTitleOrText)
{
    const auto lamp = renderToggle(DrawingStyle::squishLamp, {}, "0", false, 28, 24);
    const auto pill = renderToggle(DrawingStyle::standard, {}, "0", false, 28, 24);
    EXPECT_FALSE(sameImage(lamp, pill));
    // Title and style are set against each other: a lamp with a meaningless title stays a lamp,
    // and a standard toggle titled like a lamp stays a pill.
    EXPECT_TRUE(sameImage(renderToggle(DrawingStyle::squishLamp, {}, "0", false, 28, 24, "anything"), lamp));
    EXPECT_TRUE(sameImage(renderToggle(DrawingStyle::standard, {}, "0", false, 28, 24, "SQUISH SOFT"), pill));

    const auto syncBox = renderToggle(DrawingStyle::syncBox, "anything");
    EXPECT_TRUE(sameImage(syncBox, renderToggle(DrawingStyle::syncBox, "", {}, false, 58, 28, "other title")));
    // Neither the real control's title nor a shared text turns a standard toggle into a sync box.
    EXPECT_FALSE(sameImage(syncBox, renderToggle(DrawingStyle::standard, "anything", {}, false, 58, 28, "TIME SYNC")));
}

TEST_F(LookAndFeelFixture, SquishLampShapeIsSeededByTheLeadingNumberOfItsId)
{
    // The style, size and off state are the same for each lamp, so only the ID can cause a
    // difference.
    const auto lampWithId = [this](const juce::String& id)
    { return renderToggle(DrawingStyle::squishLamp, {}, id, false, 28, 24); };

    const auto soft = lampWithId("0");
    const auto squish = lampWithId("1");
    const auto squash = lampWithId("2");
    EXPECT_FALSE(sameImage(soft, squish));
    EXPECT_FALSE(sameImage(squish, squash));
    EXPECT_FALSE(sameImage(soft, squash));

    // Leading spaces are skipped and reading stops at the first character that is no digit, so
    // both IDs count as 1.
    EXPECT_TRUE(sameImage(lampWithId(" 1"), squish));
    EXPECT_TRUE(sameImage(lampWithId("1abc"), squish));
    EXPECT_TRUE(sameImage(lampWithId("lamp"), soft)) << "an ID that is no number counts as 0";
    EXPECT_TRUE(sameImage(lampWithId(""), soft));
}

TEST_F(LookAndFeelFixture, LitLampDiffersFromDarkLamp)
{
    EXPECT_FALSE(sameImage(renderToggle(DrawingStyle::squishLamp, {}, "0", true, 28, 24),
                           renderToggle(DrawingStyle::squishLamp, {}, "0", false, 28, 24)));
}

TEST_F(LookAndFeelFixture, SyncBoxAlwaysReadsSyncWhateverItsText)
{
    const auto syncBox = renderToggle(DrawingStyle::syncBox, "anything");
    // Two different texts give one picture, so the word in the box cannot come from the button's
    // text.
    EXPECT_TRUE(sameImage(syncBox, renderToggle(DrawingStyle::syncBox, "")));
    EXPECT_FALSE(sameImage(syncBox, renderToggle(DrawingStyle::syncBox, "anything", {}, true)))
        << "the tick shows when on";
}

TEST_F(LookAndFeelFixture, PillDrawsThePingPongIconOnlyInItsStyle)
{
    // Both toggles have the same text and size, so the style alone decides between icon and words.
    const auto icon = renderToggle(DrawingStyle::pingPong, "PING PONG", {}, false, 67, 23);
    const auto text = renderToggle(DrawingStyle::standard, "PING PONG", {}, false, 67, 23);
    EXPECT_FALSE(sameImage(icon, text));
    EXPECT_FALSE(sameImage(icon, renderToggle(DrawingStyle::pingPong, "PING PONG", {}, true, 67, 23)));
    EXPECT_TRUE(sameImage(icon, renderToggle(DrawingStyle::pingPong, "other text", {}, false, 67, 23)));
}

TEST_F(LookAndFeelFixture, EveryFontUsesTheEmbeddedTypeface)
{
    // The typeface checks below compare against this pointer, and would mean nothing if it were
    // null.
    ASSERT_NE(lookAndFeel.customTypeface, nullptr);

    juce::TextButton button;
    // The expected sizes fit 0.55 times the button height with a ceiling of 12: 20 gives 11, 10
    // gives 5.5, 22 would give 12.1 and is held at 12, as is 30.
    const struct
    {
        int buttonHeight;
        float fontHeight;
    } buttonCases[] = { { 30, 12.0f }, { 20, 11.0f }, { 10, 5.5f }, { 22, 12.0f } };

    for (const auto& c : buttonCases)
    {
        const auto font = lookAndFeel.getTextButtonFont(button, c.buttonHeight);
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight) << c.buttonHeight;
        EXPECT_EQ(font.getTypefacePtr(), lookAndFeel.customTypeface);
    }

    juce::ComboBox box;
    juce::Slider slider;
    juce::Label label;
    // The label starts with a default typeface at an unusual size, which shows that the look and
    // feel replaces the typeface and leaves the height alone.
    label.setFont(juce::Font(juce::FontOptions(17.0f)));

    EXPECT_FLOAT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getSliderPopupFont(slider).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getLabelFont(label).getHeight(), 17.0f) << "labels keep their own size";
    EXPECT_EQ(lookAndFeel.getLabelFont(label).getTypefacePtr(), lookAndFeel.customTypeface);
}

TEST_F(LookAndFeelFixture, TooltipIsCreamPaperWithAnInkEdge)
{
    // The two opposite corner pixels belong to the edge; (3, 15) lies just inside the left edge at
    // half height and shows the paper.
    const auto tip = render(120, 30, [this](juce::Graphics& g) { lookAndFeel.drawTooltip(g, "SOFT", 120, 30); });
    EXPECT_EQ(tip.getPixelAt(0, 0), juce::Colour(0xff354b47));
    EXPECT_EQ(tip.getPixelAt(119, 29), juce::Colour(0xff354b47));
    EXPECT_EQ(tip.getPixelAt(3, 15), juce::Colour(0xffeee1c5));
}
// The hovered row of the preset menu against the other rows, and its name against the band:
// a band that reads as a shape (3:1) carrying text that reads as text (4.5:1).
TEST_F(LookAndFeelFixture, HoveredMenuRowStandsOutFromTheOthers)
{
    const juce::Rectangle<int> row { 0, 0, 200, 17 };
    const auto drawRow = [this, row](bool highlighted)
    {
        // The menu background is painted first, since a row that is not hovered needs a ground to
        // be measured against. The flags after the row mean no separator, active, hovered or not,
        // no tick and no submenu.
        return render(row.getWidth(), row.getHeight(),
                      [&](juce::Graphics& g)
                      {
                          lookAndFeel.drawPopupMenuBackground(g, row.getWidth(), row.getHeight());
                          lookAndFeel.drawPopupMenuItem(g, row, false, true, highlighted, false, false, "01 HELLO POND",
                                                        {}, nullptr, nullptr);
                      });
    };

    const auto plain = drawRow(false);
    const auto hovered = drawRow(true);
    // Two pixels from the left at half height, a spot meant to show the bare ground and not the
    // name.
    const auto plainGround = plain.getPixelAt(2, 8);
    const auto band = hovered.getPixelAt(2, 8);
    EXPECT_GE(contrast(band, plainGround), 3.0)
        << band.toDisplayString(true) << " on " << plainGround.toDisplayString(true);
    // Takes the text colour from the look and feel, because the smoothed edges of drawn letters
    // mix with the band and would give a lower contrast.
    EXPECT_GE(contrast(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId), band), 4.5);
}

// Each sentence of a tip on a line of its own, the tip as wide as its widest line.
TEST_F(LookAndFeelFixture, TooltipsReadInWholeSentences)
{
    // A tip's full text, and the lines it must be split into.
    struct Case
    {
        juce::String text;
        juce::StringArray lines;
    };

    // A full stop ends a line only at the end of a sentence: the one inside 1.5 kHz does not
    // split, nor does the colon after SOFT. A tip of one sentence stays one line.
    for (const auto& c :
         { Case { "Pitch arrow depth: 100% = original bends, 0% = no bend. Keeps the delay tempo "
                  "unchanged in Sync and Free. Double-click = 100%.",
                  { "Pitch arrow depth: 100% = original bends, 0% = no bend.",
                    "Keeps the delay tempo unchanged in Sync and Free.", "Double-click = 100%." } },
           Case { "Click to enter an exact frequency (20-20000 Hz). Enter = apply, Escape = cancel. "
                  "You can also type 1.5 kHz.",
                  { "Click to enter an exact frequency (20-20000 Hz).", "Enter = apply, Escape = cancel.",
                    "You can also type 1.5 kHz." } },
           Case { "SOFT: click again to turn compression off", { "SOFT: click again to turn compression off" } } })
    {
        SCOPED_TRACE(c.text);
        // The full stops stay with their sentences, while the spaces between sentences are
        // dropped.
        EXPECT_EQ(warbler::tooltipSentences(c.text), c.lines);

        const auto layout = warbler::layoutTooltip(c.text, lookAndFeel.customTypeface, juce::Colours::black);
        // Stops on a mismatch, since the widths measured below only make sense with one line for
        // each sentence.
        ASSERT_EQ(layout.getNumLines(), c.lines.size()) << "no sentence wraps inside itself";

        float widest = 0.0f;

        for (int i = 0; i < layout.getNumLines(); ++i)
            widest = std::max(widest, layout.getLine(i).getLineBoundsX().getLength());

        // The tip is placed for a mouse at (10, 10) in an area as large as the editor window; only
        // its size is checked here.
        const auto bounds = lookAndFeel.getTooltipBounds(c.text, { 10, 10 }, { 0, 0, 760, 760 });
        // The text width is rounded up before both margins are added, so a layout 200.3 wide takes
        // 201 pixels plus twice the margin and its last letter is not cut off.
        EXPECT_EQ(bounds.getWidth(), (int)std::ceil(layout.getWidth()) + 2 * warbler::tooltipHorizontalMargin);
        // The layout must shrink to its longest line, within one pixel, instead of keeping the
        // maximum width.
        EXPECT_NEAR(layout.getWidth(), widest, 1.0f);
        EXPECT_LE(bounds.getWidth(), (int)warbler::tooltipMaximumLineWidth + 2 * warbler::tooltipHorizontalMargin);
        EXPECT_EQ(bounds.getHeight(), (int)std::ceil(layout.getHeight()) + 2 * warbler::tooltipVerticalMargin);
    }
}
} // namespace
