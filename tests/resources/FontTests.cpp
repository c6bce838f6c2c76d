/*
 * Loads the embedded font through JUCE and checks what JUCE makes of it: its names, its advance
 * widths and the outlines it draws. The tests get their typeface from loadCrookedInk and stop on a
 * null pointer before using it. The drawing tests then measure glyphs with inkBounds, which looks
 * at outline geometry and renders no pixels.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
juce::Typeface::Ptr loadCrookedInk()
{
    return juce::Typeface::createSystemTypefaceFor(BinaryData::newtlark_crooked_ttf,
                                                   (size_t)BinaryData::newtlark_crooked_ttfSize);
}

// Lays the text out with its baseline at y = 0; y grows downwards, so ink above the baseline has a
// negative y. A glyph without an outline yields an empty rectangle.
juce::Rectangle<float> inkBounds(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    return outline.getBounds();
}
} // namespace

TEST(CrookedInkFont, LoadsAsTypefaceWithItsOwnName)
{
    const auto typeface = loadCrookedInk();
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Newtlark Crooked Ink");
    EXPECT_EQ(typeface->getStyle(), "Regular");
}

TEST(CrookedInkFont, KeepsTheAdvanceWidthsOfItsParent)
{
    // Text must set exactly as in DejaVu Sans Bold (2048 units per em); the
    // widths below are the parent's advances, compared as ratios to 'M'.
    struct Advance
    {
        const char* text;
        double units;
    };
    const Advance advances[] { { "i", 702 }, { "W", 2259 }, { " ", 713 }, { "0", 1425 }, { "\xc3\x84", 1585 } };
    constexpr double advanceOfM = 2038.0;

    const auto typeface = loadCrookedInk();
    ASSERT_NE(typeface, nullptr);
    const float widthOfM = typeface->getStringWidth(juce::TypefaceMetricsKind::legacy, "M");
    ASSERT_GT(widthOfM, 0.0f);

    for (const auto& advance : advances)
    {
        SCOPED_TRACE(advance.text);
        const float width =
            typeface->getStringWidth(juce::TypefaceMetricsKind::legacy, juce::String::fromUTF8(advance.text));
        // Dividing by the width of 'M' cancels the height the typeface measures at. For "i" the
        // expected ratio is 702 / 2038, about 0.344; the tolerance of 0.001 is about two font
        // units.
        EXPECT_NEAR(width / widthOfM, advance.units / advanceOfM, 1.0e-3);
    }
}

TEST(CrookedInkFont, DrawsEveryCharacterTheEditorShows)
{
    const auto typeface = loadCrookedInk();
    ASSERT_NE(typeface, nullptr);
    const juce::Font font(juce::FontOptions(typeface).withHeight(20.0f));

    // The space is left out because it has no ink to measure.
    const juce::String shown = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%/.-<>:()+";
    for (auto character : shown)
    {
        const juce::String text = juce::String::charToString(character);
        SCOPED_TRACE(text.toStdString());
        const auto bounds = inkBounds(font, text);
        EXPECT_GT(bounds.getWidth(), 0.5f);
        EXPECT_GT(bounds.getHeight(), 0.5f);
    }
}

TEST(CrookedInkFont, AccentedLettersKeepTheirAccents)
{
    // Accented letters are composites of a base letter and an accent; after
    // reshaping they must still draw both parts.
    const auto typeface = loadCrookedInk();
    ASSERT_NE(typeface, nullptr);
    const juce::Font font(juce::FontOptions(typeface).withHeight(40.0f));

    const auto plain = inkBounds(font, "A");
    const auto accented = inkBounds(font, juce::String::fromUTF8("\xc3\x84"));
    EXPECT_GT(accented.getHeight(), plain.getHeight() + 3.0f);
    // A smaller y is higher up, so the extra height must come from above the letter.
    EXPECT_LT(accented.getY(), plain.getY() - 3.0f);
}
