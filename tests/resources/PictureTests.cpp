/*
 * Checks the embedded PNG pictures on three levels: the raw chunks of the file, the decoded size
 * and opacity, and the colours beneath labels and knob arcs. The chunk test walks the bytes
 * itself, while the pixel tests go through decode and read the image with BitmapData. For
 * legibility, pixel colours become luminances and then contrast ratios against the text or arc
 * colour, which are compared with fixed minimums.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Picture
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
};

// Tests pick entries by index, so the order matters: 0 is the background, 1 the footer, 2 and 3
// the reels. The last two numbers are the expected width and height.
const Picture pictures[] {
    { "newt_tape_png", BinaryData::newt_tape_png, BinaryData::newt_tape_pngSize, 1448, 1086 },
    { "newt_footer_v117_png", BinaryData::newt_footer_v117_png, BinaryData::newt_footer_v117_pngSize, 760, 190 },
    { "reel_left_v117_png", BinaryData::reel_left_v117_png, BinaryData::reel_left_v117_pngSize, 272, 272 },
    { "reel_right_v117_png", BinaryData::reel_right_v117_png, BinaryData::reel_right_v117_pngSize, 272, 272 },
};

// Needs four readable bytes at p. The casts come before the shifts because a byte of 0x80 or more
// shifted by 24 would overflow a signed int. Bytes 00 00 05 A8 give 5 * 256 + 168 = 1448.
uint32_t readBigEndian(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

struct PngHeader
{
    uint32_t width = 0, height = 0;
    // No header byte can be -1, so a file without a usable IHDR fails the comparisons instead of
    // passing as interlace 0.
    int bitDepth = -1, colourType = -1, interlace = -1;
    std::vector<std::string> chunkTypes;
};

// Walks the chunks in file order. A wrong signature gives an empty chunk list; a truncated file
// gives the chunks that were complete. Checksums are skipped, not verified.
PngHeader readPngChunks(const char* data, int size)
{
    static const unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngHeader header;
    if (size < 8 || std::memcmp(data, signature, 8) != 0)
        return header;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t pos = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each. An IHDR at 8
    // with 13 data bytes puts the next chunk at 33.
    while (pos + 12 <= (size_t)size)
    {
        const uint32_t length = readBigEndian(bytes + pos);
        const std::string type(reinterpret_cast<const char*>(bytes + pos + 4), 4);
        if (pos + 12 + length > (size_t)size)
            break;
        header.chunkTypes.push_back(type);
        if (type == "IHDR" && length >= 13)
        {
            const auto* body = bytes + pos + 8;
            header.width = readBigEndian(body);
            header.height = readBigEndian(body + 4);
            header.bitDepth = body[8];
            header.colourType = body[9];
            header.interlace = body[12];
        }
        pos += 12 + length;
    }
    return header;
}

// The image comes from JUCE's shared cache and its pixels may be shared with other holders, so
// callers should only read them.
juce::Image decode(const Picture& picture)
{
    return juce::ImageCache::getFromMemory(picture.data, picture.size);
}

// WCAG relative luminance and contrast: a label is readable when its colour and
// the ground beneath it differ enough in lightness.
double linear(double channel)
{
    // Undoes the sRGB curve for a channel from 0 to 1: 0.5 becomes about 0.214. Near black the
    // curve is a straight line, hence the first branch.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored.
double luminance(juce::Colour c)
{
    return 0.2126 * linear(c.getFloatRed()) + 0.7152 * linear(c.getFloatGreen()) + 0.0722 * linear(c.getFloatBlue());
}

// The order of the arguments does not matter. Equal luminances give 1; black against white gives
// 1.05 / 0.05 = 21.
double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

const juce::Colour ink { 0xff354b47 };
const juce::Colour white { juce::Colours::white };

struct Ground
{
    // Contrast of the text with the average luminance, not the average of the single contrasts.
    double meanContrast;
    double worstPercentileContrast; // 3rd-worst percent of the pixels
};

// Ground under an editor rectangle of the picture drawn at `scale` and `origin` in the window.
Ground groundUnder(const juce::Image& image, juce::Rectangle<int> windowArea, juce::Point<int> origin, double scale,
                   juce::Colour text)
{
    // The mapped area must lie inside the image and hold at least one pixel: nothing is clipped
    // here, and an empty list would break the mean and the percentile below.
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // Window pixels become image pixels: shift first, then scale. The "WIDTH" text at x 364 to
    // 404, scaled by 1448 / 760, covers columns 693 to 768 of the background.
    const auto area = (windowArea - origin).toDouble() * scale;
    std::vector<double> contrasts;
    double sum = 0.0;
    for (int y = (int)area.getY(); y < (int)area.getBottom(); ++y)
        for (int x = (int)area.getX(); x < (int)area.getRight(); ++x)
        {
            const double lum = luminance(pixels.getPixelColour(x, y));
            sum += lum;
            contrasts.push_back(contrast(lum, luminance(text)));
        }
    std::sort(contrasts.begin(), contrasts.end());
    const double mean = sum / (double)contrasts.size();
    // Sorted upwards, the lowest contrasts come first. With 2280 pixels the index is 68, so the 68
    // worst pixels are disregarded and a few specks of grain cannot fail a label.
    return { contrast(mean, luminance(text)), contrasts[contrasts.size() * 3 / 100] };
}

// The middle of a centred label, where its text actually lies.
juce::Rectangle<int> textArea(int x, int y, int w, int h, int textWidth)
{
    // Narrows the label around its centre but never widens it: a 64 px label at x 352 with 40 px
    // of text becomes 40 px at x 364.
    return juce::Rectangle<int>(x, y, w, h).withSizeKeepingCentre(std::min(w, textWidth), h);
}
} // namespace

TEST(Pictures, AreEightBitRgbaPngWithoutAncillaryChunks)
{
    // The pictures must look the same on every platform: no gamma, colour
    // profile, density or text chunks that a decoder might act upon.
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        const auto header = readPngChunks(picture.data, picture.size);
        // Must stop the test here, since front() and back() are undefined on an empty vector.
        ASSERT_FALSE(header.chunkTypes.empty());
        EXPECT_EQ(header.chunkTypes.front(), "IHDR");
        EXPECT_EQ(header.chunkTypes.back(), "IEND");
        EXPECT_EQ(header.width, (uint32_t)picture.width);
        EXPECT_EQ(header.height, (uint32_t)picture.height);
        EXPECT_EQ(header.bitDepth, 8);
        EXPECT_EQ(header.colourType, 6);
        EXPECT_EQ(header.interlace, 0);

        // The set folds repeated IDAT chunks into one, so the image data may be split into
        // several.
        const std::set<std::string> types(header.chunkTypes.begin(), header.chunkTypes.end());
        EXPECT_EQ(types, (std::set<std::string> { "IHDR", "IDAT", "IEND" }));
    }
}

TEST(Pictures, DecodeToTheirSizeWithAlpha)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        const auto image = decode(picture);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), picture.width);
        EXPECT_EQ(image.getHeight(), picture.height);
        EXPECT_TRUE(image.hasAlphaChannel());

        // also through the PNG decoder directly, without the cache
        juce::PNGImageFormat png;
        // The false makes the stream read the embedded bytes in place instead of copying them.
        juce::MemoryInputStream stream(picture.data, (size_t)picture.size, false);
        const auto direct = png.decodeImage(stream);
        ASSERT_TRUE(direct.isValid());
        EXPECT_EQ(direct.getBounds(), image.getBounds());
    }
}

TEST(Pictures, BackgroundAndFooterAreOpaqueEverywhere)
{
    // Any transparent pixel would let the peach window fill show through.
    for (const auto& picture : { pictures[0], pictures[1] })
    {
        SCOPED_TRACE(picture.name);
        const auto image = decode(picture);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        // Counting first gives one failure with the number of bad pixels rather than one for each.
        int transparent = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                transparent += pixels.getPixelColour(x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ(transparent, 0);
    }
}

TEST(Pictures, ReelsAreSolidInsideTheirCircle)
{
    // The reel is clipped to its inscribed circle; inside the flange it must be
    // solid paper so the dark socket does not shine through while it turns.
    for (const auto& picture : { pictures[2], pictures[3] })
    {
        SCOPED_TRACE(picture.name);
        const auto image = decode(picture);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        // For the 272 px reels this is 136, so the largest radius of 120 samples from 16 to 256
        // and stays inside the image.
        const float centre = (float)image.getWidth() * 0.5f;
        for (int step = 0; step < 72; ++step)
            for (float radius : { 0.0f, 40.0f, 80.0f, 120.0f })
            {
                // Steps are 5 degrees apart, starting at the top and going clockwise. At radius 0
                // they all hit the centre pixel.
                const float angle = juce::MathConstants<float>::twoPi * (float)step / 72.0f;
                const int x = (int)(centre + radius * std::sin(angle));
                const int y = (int)(centre - radius * std::cos(angle));
                ASSERT_EQ(pixels.getPixelColour(x, y).getAlpha(), 255) << "at radius " << radius << ", step " << step;
            }
    }
}

TEST(Pictures, LabelsHaveAReadableGround)
{
    struct Case
    {
        const char* label;
        juce::Rectangle<int> area; // window pixels
        juce::Colour text;
        bool onFooter;
    };

    // Areas are in window pixels, for a window 760 px wide; the last field selects the picture
    // they are measured on.
    const Case cases[] {
        { "WIDTH", textArea(352, 378, 64, 16, 40), white, false },
        { "Jump Vol", textArea(350, 553, 66, 15, 46), white, false },
        { "FILTER", textArea(340, 438, 88, 16, 40), white, false },
        { "low frequency", textArea(281, 482, 98, 17, 50), ink, false },
        { "high frequency", textArea(391, 482, 98, 17, 50), ink, false },
        { "COMP", textArea(685, 128, 70, 15, 30), ink, false },
        { "OUT", textArea(650, 18, 31, 23, 22), ink, false },
        { "output value", textArea(709, 18, 49, 23, 40), ink, false },
        { "TIME", textArea(70, 571, 155, 32, 60), ink, true },
        { "REPEATS", textArea(225, 571, 155, 32, 70), ink, true },
        { "MEMORY", textArea(380, 571, 155, 32, 70), ink, true },
        { "DRY / WET", textArea(535, 571, 155, 32, 80), ink, true },
    };

    const auto background = decode(pictures[0]);
    const auto footer = decode(pictures[1]);
    ASSERT_TRUE(background.isValid() && footer.isValid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The footer is drawn unscaled at y 570, so the area of "TIME" at 571 starts on row 1 of
        // its image. The background starts at the window's corner and has 1448 pixels across 760.
        const auto ground = c.onFooter ? groundUnder(footer, c.area, { 0, 570 }, 1.0, c.text)
                                       : groundUnder(background, c.area, { 0, 0 }, 1448.0 / 760.0, c.text);
        // For white text the mean ground luminance may be at most about 0.18; for ink text it must
        // be at least about 0.46.
        EXPECT_GE(ground.meanContrast, 4.5);
        EXPECT_GE(ground.worstPercentileContrast, 2.5);
    }
}

TEST(Pictures, KnobTracksSitOnLightRings)
{
    // The large knobs draw their ink value arc at 33 px from the centre,
    // straight onto the footer: the ring eyes must be light there.
    const auto footer = decode(pictures[1]);
    juce::Image::BitmapData pixels(footer, juce::Image::BitmapData::readOnly);
    for (int knobX : { 103, 258, 412, 567 })
    {
        SCOPED_TRACE(knobX);
        // The knob positions are top left corners in the window, and 45 px leads to the centre.
        // Subtracting the footer's top at 570 gives cy = 95, the middle of the 190 px image.
        const float cx = (float)knobX + 45.0f, cy = 620.0f + 45.0f - 570.0f;
        double worst = 1.0e9;
        // Samples every 4 degrees, on the arc's radius and 3 px to either side, so the arc's
        // surroundings count too.
        for (int step = 0; step < 90; ++step)
            for (float radius : { 30.0f, 33.0f, 36.0f })
            {
                const float angle = juce::MathConstants<float>::twoPi * (float)step / 90.0f;
                const auto colour =
                    pixels.getPixelColour((int)(cx + radius * std::sin(angle)), (int)(cy - radius * std::cos(angle)));
                worst = std::min(worst, contrast(luminance(colour), luminance(ink)));
            }
        // One dark sample is enough to fail, as no percentile is applied here. Against ink, 3.0
        // needs a ground luminance of about 0.29.
        EXPECT_GE(worst, 3.0);
    }
}
