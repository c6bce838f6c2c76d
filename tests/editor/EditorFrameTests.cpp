/*
 * Opens the plugin's real editor on a real processor and checks what the window holds and paints:
 * size, positions, drawing order, reel pictures, readouts, tooltips and the contrast of the preset
 * box. Most tests share a fixture that owns both objects and finds controls by walking the
 * editor's direct children, by title or by type, so a control moved into a nested component would
 * no longer be found. Tests about opening and closing, about saving a picture or about parameters
 * set beforehand make their own processor. Picture tests paint the editor into an image and read
 * its pixels back.
 */
#include "EditorSnapshot.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/KeyboardNavigation.h"
#include "editor/WarblerReel.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace parameterId = warbler::parameterId;

namespace
{
// The processor is declared before the editor, so it is built first and destroyed last; the editor
// refers to it for its whole life.
struct EditorFixture : ::testing::Test
{
    WarblerProcessor processor;
    // createEditorIfNeeded() hands over a raw pointer that the caller must delete, which the
    // unique_ptr does.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };

    // The body runs before the members are destroyed, so the processor forgets its active editor
    // while that editor still exists. Only then does the unique_ptr delete it.
    ~EditorFixture() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted(editor.get());
    }

    // Returns the first direct child with exactly this title, or nullptr. A dynamic_cast of that
    // nullptr gives nullptr again, so callers need only check the final result.
    juce::Component* childTitled(const juce::String& title) const
    {
        for (auto* child : editor->getChildren())
            if (child->getTitle() == title)
                return child;

        return nullptr;
    }

    // Keeps the editor's child order, which is back to front, so element 0 is the one drawn first.
    // The cast also accepts classes derived from ComponentType.
    template <typename ComponentType> std::vector<ComponentType*> childrenOfType() const
    {
        std::vector<ComponentType*> found;

        for (auto* child : editor->getChildren())
            if (auto* typed = dynamic_cast<ComponentType*>(child))
                found.push_back(typed);

        return found;
    }
};

TEST_F(EditorFixture, WindowIsAFixed760SquareTheHostCannotResize)
{
    // ASSERT rather than EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 760);
    EXPECT_EQ(editor->getHeight(), 760);
    EXPECT_FALSE(editor->isResizable());
}

TEST_F(EditorFixture, ControlsSitAtTheirFixedPositions)
{
    // Bounds are relative to the editor, as x, y, width, height. The squish lamps touch without a
    // gap: 54 + 24 = 78 and 78 + 24 = 102. The glide rows leave one pixel of space vertically or
    // more: 499 + 24 = 523, and the next row starts at 525.
    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "TIME", { 103, 620, 90, 90 } },           { "TIME SYNC", { 70, 565, 58, 28 } },
        { "SQUISH SOFT", { 706, 54, 28, 24 } },     { "SQUISH SQUISH", { 706, 78, 28, 24 } },
        { "SQUISH SQUASH", { 706, 102, 28, 24 } },  { "Jump Vol", { 367, 523, 32, 32 } },
        { "WIDTH", { 364, 336, 40, 40 } },          { "FILTER", { 274, 455, 222, 28 } },
        { "OUTPUT", { 683, 18, 23, 23 } },          { "PING PONG", { 347, 18, 67, 23 } },
        { "BURN", { 351, 265, 67, 23 } },           { "GLIDE DOWN", { 207, 499, 36, 24 } },
        { "GLIDE DOWN TWO", { 207, 525, 36, 23 } }, { "GLIDE DOWN THREE", { 246, 525, 36, 23 } },
        { "GLIDE UP", { 500, 499, 36, 24 } },       { "GLIDE UP TWO", { 461, 525, 36, 23 } },
        { "GLIDE UP THREE", { 500, 525, 36, 23 } },
    };

    for (const auto& [title, bounds] : expected)
    {
        auto* child = childTitled(title);
        ASSERT_NE(child, nullptr) << title;
        EXPECT_EQ(child->getBounds(), bounds) << title;
    }
}

TEST_F(EditorFixture, MainKnobsAndReelsFollowTheColumnLayout)
{
    std::vector<juce::Rectangle<int>> mainKnobs;

    // The top edge at y = 620 picks the main knobs out from the other sliders. The vector
    // comparison below also fixes their child order, left to right.
    for (auto* slider : childrenOfType<juce::Slider>())
        if (slider->getY() == 620)
            mainKnobs.push_back(slider->getBounds());

    // The third knob sits one pixel left of the 155-pixel column step.
    const std::vector<juce::Rectangle<int>> expectedKnobs {
        { 103, 620, 90, 90 }, { 258, 620, 90, 90 }, { 412, 620, 90, 90 }, { 567, 620, 90, 90 }
    };
    EXPECT_EQ(mainKnobs, expectedKnobs);

    const auto reels = childrenOfType<WarblerReel>();
    ASSERT_EQ(reels.size(), 2u);
    EXPECT_EQ(reels[0]->getBounds(), juce::Rectangle<int>(192, 91, 143, 143));
    EXPECT_EQ(reels[1]->getBounds(), juce::Rectangle<int>(446, 91, 143, 143));
    for (auto* reel : reels)
    {
        // Both start as true and are overwritten by the getter. The reels must refuse clicks for
        // themselves and for their children, so that the mouse reaches what lies behind them.
        bool self = true, children = true;
        reel->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children);
    }
    EXPECT_TRUE(reels[0]->image.isValid());
    EXPECT_EQ(editor->getIndexOfChildComponent(reels[0]), 0) << "reels are drawn behind everything";
    EXPECT_EQ(editor->getIndexOfChildComponent(reels[1]), 1);
    EXPECT_EQ(editor->getIndexOfChildComponent(childTitled("TIME")), 2);

    // The preset row is drawn last, below the always-on-top tooltip window and the keyboard
    // focus ring (hidden until a control has the keyboard).
    const auto& children = editor->getChildren();
    // Counted back from the end of the child list: size - 1 is the tooltip window, size - 2 the
    // focus ring, size - 3 the last preset button. A control added after the preset row shifts
    // these places.
    ASSERT_NE(dynamic_cast<warbler::FocusRing*>(children[children.size() - 2]), nullptr);
    EXPECT_FALSE(children[children.size() - 2]->isVisible());
    auto* lastButton = dynamic_cast<juce::TextButton*>(children[children.size() - 3]);
    ASSERT_NE(lastButton, nullptr);
    EXPECT_EQ(lastButton->getButtonText(), "DELETE");
    EXPECT_EQ(lastButton->getBounds(), juce::Rectangle<int>(562, 18, 82, 23));
    EXPECT_FALSE(lastButton->isEnabled());
}

// An animation frame repaints the reels alone: being opaque, they paint the background behind
// them themselves, and keep that with the turned picture over it as their finished frame.
// Whatever was on screen before (magenta here) must not show anywhere, and every angle must
// look exactly as a transparent reel drawn by JUCE over the window's background, however the
// frame is drawn (JUCE's own drawing is what other processors and screens get).
TEST_F(EditorFixture, OpaqueReelsLookExactlyAsIfDrawnOverTheBackground)
{
    const auto reels = childrenOfType<WarblerReel>();
    ASSERT_EQ(reels.size(), 2u);

    // The two reel areas together stand for the region that an animation frame repaints.
    juce::RectangleList<int> frame;
    for (auto* reel : reels)
    {
        EXPECT_TRUE(reel->isOpaque());
        frame.add(reel->getBounds());
    }

    // Paints the editor, clipped to the reels, onto a magenta image. Whatever the paint leaves out
    // stays magenta, where on a real screen the previous frame would remain.
    const auto paintFrame = [this, &frame]
    {
        juce::Image screen(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), false);
        screen.clear(screen.getBounds(), juce::Colours::magenta);
        juce::Graphics g(screen);
        g.reduceClipRegion(frame);
        editor->paintEntireComponent(g, true);
        return screen;
    };

    using warbler::TurnedImageDrawing;
    const auto pi = juce::MathConstants<float>::pi;
    const auto drawings = { TurnedImageDrawing::fastest, TurnedImageDrawing::portable, TurnedImageDrawing::juceOnly };

    // Covers exactly upright, a hair away from it, quarter turns, odd angles and a value just
    // short of a full turn, where a shortcut for special angles or a rounding step would show.
    for (const float angle : { 0.0f, 1.0e-6f, pi / 4.0f, pi / 2.0f, 0.7f, 2.5f, 4.71238898f, 5.9f, 6.2831850f })
    {
        for (auto* reel : reels)
            reel->angle = angle;

        std::vector<juce::Image> opaqueFrames;
        for (const auto drawing : drawings)
        {
            warbler::setTurnedImageDrawing(drawing);
            opaqueFrames.push_back(paintFrame());
        }
        // The setting is not tied to this editor, so it goes back to fastest before the reference
        // is painted and before other tests run.
        warbler::setTurnedImageDrawing(TurnedImageDrawing::fastest);

        std::vector<std::function<void(juce::Graphics&)>> backdrops;
        for (auto* reel : reels)
        {
            // Taking the backdrop away and clearing the opaque flag belong together: JUCE does not
            // paint a parent behind an opaque child, so only a transparent reel gets the window's
            // own background beneath it.
            backdrops.push_back(std::exchange(reel->paintBackdrop, nullptr));
            reel->setOpaque(false);
        }

        const auto overBackground = paintFrame();

        // Puts each backdrop back with its own reel, so the next angle starts from opaque reels
        // again.
        for (size_t i = 0; i < reels.size(); ++i)
        {
            reels[i]->paintBackdrop = backdrops[i];
            reels[i]->setOpaque(true);
        }

        for (size_t d = 0; d < opaqueFrames.size(); ++d)
        {
            const auto& opaque = opaqueFrames[d];
            // Pixels must match exactly; counting them instead of stopping at the first shows in a
            // failure how far the pictures differ.
            int differing = 0;
            for (const auto& area : frame)
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        differing += opaque.getPixelAt(x, y) != overBackground.getPixelAt(x, y) ? 1 : 0;

            EXPECT_EQ(differing, 0) << "angle " << angle << ", drawing " << d;
            // The top left pixel of the first reel's bounds lies outside its circle. Checking it
            // against magenta catches the case where both pictures leave the corner unpainted and
            // therefore agree.
            EXPECT_NE(opaque.getPixelAt(192, 91), juce::Colour(juce::Colours::magenta))
                << "corner behind the round clip";
        }
    }
}

TEST_F(EditorFixture, TooltipWindowLivesInTheEditorHiddenUntilATipShows)
{
    const auto tooltipWindows = childrenOfType<juce::TooltipWindow>();
    ASSERT_EQ(tooltipWindows.size(), 1u);
    EXPECT_FALSE(tooltipWindows[0]->isVisible());
    EXPECT_TRUE(tooltipWindows[0]->isAlwaysOnTop());
    // Compares addresses: the window must use the very same look and feel object as the editor.
    EXPECT_EQ(&tooltipWindows[0]->getLookAndFeel(), &editor->getLookAndFeel()) << "tips are drawn as cream paper";
}

TEST_F(EditorFixture, ClickOnTheTimeNameLabelReachesTheSyncToggle)
{
    // getComponentAt() finds nothing in an invisible component. The point (100, 575) lies inside
    // the toggle's box, which spans x 70 to 128 and y 565 to 593.
    editor->setVisible(true);
    EXPECT_EQ(editor->getComponentAt(100, 575), childTitled("TIME SYNC"));
}

TEST(EditorLifecycle, RepeatedOpenAndCloseLeavesNoEditorBehind)
{
    // The leak detector of every editor class reports at shutdown in debug builds.
    WarblerProcessor processor;

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // While an editor is active, createEditorIfNeeded() returns that same one, so each cycle
        // must report its editor as deleted before the next can get a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(processor.getActiveEditor(), editor.get());
        processor.editorBeingDeleted(editor.get());
        editor.reset();
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }
}

TEST(EditorSnapshot, WritesTheWholeWindowAsPng)
{
    WarblerProcessor processor;
    // If the variable holds a path, the picture is written there and stays after the run.
    // Otherwise it goes to a temporary file, which is deleted when the test ends.
    const auto keepPath = juce::SystemStats::getEnvironmentVariable("NEWTLARK_KEEP_SNAPSHOT", {});
    juce::TemporaryFile temporary(".png");
    const auto file = keepPath.isNotEmpty() ? juce::File(keepPath) : temporary.getFile();

    ASSERT_TRUE(warbler::writeEditorSnapshot(processor, file));

    // Reading the file back proves that it decodes as an image and was saved at one pixel per
    // window unit.
    const auto picture = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 760);
    EXPECT_EQ(picture.getHeight(), 760);
}
} // namespace

namespace
{
// Matches the whole text of any direct child label, wherever it sits. Two labels with the same
// text cannot be told apart, so one match is enough.
bool hasLabelReading(juce::Component& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getText() == text)
            return true;

    return false;
}

TEST_F(EditorFixture, NewInstanceShowsDefaultReadouts)
{
    auto* time = dynamic_cast<juce::Slider*>(childTitled("TIME"));
    ASSERT_NE(time, nullptr);
    EXPECT_DOUBLE_EQ(time->getMinimum(), 80.0);
    EXPECT_DOUBLE_EQ(time->getMaximum(), 800.0);
    EXPECT_DOUBLE_EQ(time->getValue(), 300.0);

    for (const auto* text : { "300 ms", "50.0 %", "0.0 %", "30.0 %", "0.0 dB", "20 Hz", "20000 Hz", "TIME", "REPEATS",
                              "MEMORY", "DRY / WET", "OUT", "COMP", "Jump Vol", "WIDTH", "FILTER", "-" })
        EXPECT_TRUE(hasLabelReading(*editor, text)) << text;

    auto* sync = dynamic_cast<juce::ToggleButton*>(childTitled("TIME SYNC"));
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->getToggleState());
    EXPECT_EQ(sync->getTooltip(), "Sync TIME to host BPM. Uncheck to restore the saved free time.");
}

TEST_F(EditorFixture, SquishLampsCarryTheirIdsAndTooltips)
{
    const char* modes[] = { "SOFT", "SQUISH", "SQUASH" };

    for (int i = 0; i < 3; ++i)
    {
        auto* lamp = dynamic_cast<juce::ToggleButton*>(childTitled(juce::String("SQUISH ") + modes[i]));
        ASSERT_NE(lamp, nullptr) << modes[i];
        // The look and feel seeds a lamp's outline from this number, so 0, 1 and 2 give the three
        // lamps different shapes.
        EXPECT_EQ(lamp->getComponentID(), juce::String(i));
        EXPECT_EQ(lamp->getTooltip(), juce::String(modes[i]) + ": click again to turn compression off");
        EXPECT_TRUE(lamp->getButtonText().isEmpty());
        EXPECT_FALSE(lamp->getToggleState()) << "squish is off by default";
    }
}

TEST(EditorOpening, ShowsTheStateItFinds)
{
    WarblerProcessor processor;
    // The parameters are set before the editor exists, so it has to read them while it is built
    // instead of waiting for a change.
    setPlainValue(processor.parameters, parameterId::sync, 6.0f);
    setPlainValue(processor.parameters, parameterId::squish, 2.0f);
    setPlainValue(processor.parameters, parameterId::filterHp, 4000.0f);
    setPlainValue(processor.parameters, parameterId::filterLp, 1000.0f);

    WarblerEditor editor(processor);
    juce::Slider* time = nullptr;
    std::map<juce::String, bool> lamps;

    for (auto* child : editor.getChildren())
    {
        if (child->getTitle() == "TIME")
            time = dynamic_cast<juce::Slider*>(child);
        else if (child->getTitle().startsWith("SQUISH ") || child->getTitle() == "TIME SYNC")
            lamps[child->getTitle()] = dynamic_cast<juce::Button*>(child)->getToggleState();
    }

    ASSERT_NE(time, nullptr);
    // With sync on, the knob counts positions up to 7 instead of milliseconds up to 800.
    EXPECT_DOUBLE_EQ(time->getMaximum(), 7.0);
    EXPECT_DOUBLE_EQ(time->getValue(), 6.0) << "1/4 dotted sits at knob position 6";
    EXPECT_TRUE(hasLabelReading(editor, "1/4 dotted"));
    EXPECT_EQ(processor.lastSyncDivision.load(), 6);

    // Squish value 2 lights the lamp with ID 1, and the other two stay dark.
    const std::map<juce::String, bool> expectedLamps {
        { "TIME SYNC", true }, { "SQUISH SOFT", false }, { "SQUISH SQUISH", true }, { "SQUISH SQUASH", false }
    };
    EXPECT_EQ(lamps, expectedLamps);

    // Crossed corners show at their geometric mean, the parameters keep their own values.
    EXPECT_TRUE(hasLabelReading(editor, "2000 Hz"));
    // Showing 2000 Hz, the square root of 4000 x 1000, must not write that value back to the
    // parameter.
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, parameterId::filterHp), 4000.0f);
}
// "PRESETS" in the empty box, measured in the window's own picture: its strongest pixels
// against the box's ground must reach the 4.5:1 of readable text.
TEST_F(EditorFixture, EmptyPresetBoxTextIsReadable)
{
    juce::ComboBox* box = nullptr;

    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<juce::ComboBox*>(child))
            box = found;

    ASSERT_NE(box, nullptr);
    // With no item selected and no text of its own, what the box shows can only be its
    // placeholder.
    ASSERT_EQ(box->getSelectedItemIndex(), -1);
    ASSERT_EQ(box->getText(), juce::String());

    const auto luminance = [](juce::Colour c)
    {
        const auto linear = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.getFloatRed()) + 0.7152 * linear(c.getFloatGreen()) +
               0.0722 * linear(c.getFloatBlue());
    };

    // The text sits at the left of the box, clear of its outline and arrow.
    const auto textArea = box->getBounds().withTrimmedRight(40).reduced(3);
    // The picture is taken from the editor, because the box's bounds are in the editor's
    // coordinates and the background behind the box belongs in the measurement.
    const auto picture = editor->createComponentSnapshot(textArea);
    std::map<juce::uint32, int> counts;
    double darkest = 1.0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto colour = picture.getPixelAt(x, y);
            ++counts[colour.getARGB()];
            darkest = std::min(darkest, luminance(colour));
        }

    // The most frequent colour is taken as the ground, since thin letters cover fewer pixels than
    // the space around them.
    const auto ground = std::max_element(counts.begin(), counts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const double groundLuminance = luminance(juce::Colour(ground->first));
    // Expects text darker than its ground. A ground luminance of 0.40 would need a darkest pixel
    // of 0.05 or less: 0.45 / 0.10 = 4.5.
    EXPECT_GE((groundLuminance + 0.05) / (darkest + 0.05), 4.5);
}
} // namespace
