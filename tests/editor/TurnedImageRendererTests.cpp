#include "editor/TurnedImageRenderer.h"
#include "support/CpuInfoFlags.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using warbler::TurnedImageDrawing;

#if defined(__x86_64__) || defined(_M_X64)
constexpr bool fillBuiltHere = true;
#else
constexpr bool fillBuiltHere = false;
#endif

// Chooses how turned images are drawn for one test, then puts the window's choice back.
struct ScopedDrawing
{
    explicit ScopedDrawing(TurnedImageDrawing drawing) { warbler::setTurnedImageDrawing(drawing); }
    ~ScopedDrawing() { warbler::setTurnedImageDrawing(TurnedImageDrawing::fastest); }
};

// Premultiplied pixels of every kind: clear, opaque and see-through, from a fixed seed.
juce::Image noisyPicture(int width, int height)
{
    juce::Image picture(juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    juce::Random random(1234);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int kind = random.nextInt(4);
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt(256);
            const auto channel = [&] { return (juce::uint8)random.nextInt(alpha + 1); };
            const auto red = channel(), green = channel(), blue = channel();
            reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y))
                ->setARGB((juce::uint8)alpha, red, green, blue);
        }

    return picture;
}

// An opaque window background with a different colour in every pixel.
juce::Image windowBackground(int width, int height)
{
    juce::Image window(juce::Image::ARGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            window.setPixelAt(x, y,
                              juce::Colour((juce::uint8)(x * 37 + y), (juce::uint8)(y * 53), (juce::uint8)(x ^ y)));

    return window;
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second(b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            differing += first.getPixelColour(x, y) != second.getPixelColour(x, y) ? 1 : 0;

    return differing;
}

struct Case
{
    const char* name;
    juce::Point<int> pictureSize;
    juce::Rectangle<int> area; // the component, in the window
    float angle;
};

// A component at `area` that clips to its inscribed ellipse, turns about its centre by the
// angle and draws the picture stretched over itself.
warbler::TurnedImagePlacement placementFor(const Case& c)
{
    const auto bounds = c.area.withZeroOrigin().toFloat();
    warbler::TurnedImagePlacement placement;
    placement.clip.addEllipse(bounds);
    placement.turn = juce::AffineTransform::rotation(c.angle, bounds.getCentreX(), bounds.getCentreY());
    placement.stretch = juce::AffineTransform::scale(bounds.getWidth() / (float)c.pictureSize.x,
                                                     bounds.getHeight() / (float)c.pictureSize.y);
    return placement;
}

// What JUCE's software renderer draws for that component inside the window.
juce::Image drawnByJuce(const Case& c, const juce::Image& picture, const warbler::TurnedImagePlacement& placement)
{
    auto window = windowBackground(64, 48);
    juce::Graphics g(window);
    g.reduceClipRegion(c.area);
    g.setOrigin(c.area.getPosition());
    g.reduceClipRegion(placement.clip);
    g.addTransform(placement.turn);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(picture, placement.stretch);
    return window.getClippedImage(c.area).createCopy();
}

// Small pictures blown up over small components put many pixels on the pictures' borders and
// corners, where the averages take two pixels or one; odd sizes and far-off areas vary how the
// runs fall.
const Case cases[] = {
    { "upright", { 7, 5 }, { 13, 7, 20, 20 }, 0.0f },
    { "tiny turn", { 7, 5 }, { 13, 7, 20, 20 }, 1.0e-6f },
    { "eighth turn", { 7, 5 }, { 13, 7, 20, 20 }, juce::MathConstants<float>::pi / 4.0f },
    { "quarter turn", { 9, 9 }, { 3, 2, 31, 29 }, juce::MathConstants<float>::halfPi },
    { "arbitrary", { 12, 7 }, { 30, 11, 33, 35 }, 2.5f },
    { "just short of a turn", { 40, 40 }, { 21, 5, 41, 41 }, 6.2831850f },
    { "shrunk", { 200, 150 }, { 1, 1, 43, 37 }, 4.1f },
    { "single column", { 1, 6 }, { 5, 9, 17, 23 }, 0.9f },
    { "single pixel", { 1, 1 }, { 40, 20, 12, 12 }, 5.3f },
};

TEST(TurnedImageRenderer, DrawsExactlyJucesPixelsInTheWindowsPixelGrid)
{
    for (const auto drawing : { TurnedImageDrawing::fastest, TurnedImageDrawing::portable })
    {
        const ScopedDrawing chosen(drawing);

        for (const auto& c : cases)
        {
            const auto picture = noisyPicture(c.pictureSize.x, c.pictureSize.y);
            const auto placement = placementFor(c);
            auto frame = windowBackground(64, 48).getClippedImage(c.area).createCopy();

            // The fill is built for 64-bit x86 only, and without AVX2 the fastest way is JUCE's own.
            const bool drawn = warbler::drawTurnedImageExactly(frame, c.area.getPosition(), picture, placement);
            ASSERT_EQ(drawn,
                      drawing == TurnedImageDrawing::portable ? fillBuiltHere : warbler::fastTurnedImagesAvailable())
                << c.name;
            if (!drawn)
                continue;

            EXPECT_EQ(differingPixels(frame, drawnByJuce(c, picture, placement)), 0)
                << c.name << (drawing == TurnedImageDrawing::fastest ? " (fastest)" : " (portable)");
        }
    }
}

// The fill shares the engine's CPU probe; held here against the operating system's own report.
TEST(TurnedImageRenderer, OffersTheEightPixelFillExactlyWhereTheOperatingSystemReportsAvx2)
{
    const auto flags = cpuInfoFlags();
    if (!fillBuiltHere || flags.empty())
        GTEST_SKIP() << "no 64-bit x86 fill, or no /proc/cpuinfo to compare with";
    EXPECT_EQ(warbler::fastTurnedImagesAvailable(), flags.count("avx2") == 1);
}

TEST(TurnedImageRenderer, LeavesToJuceWhatItCannotDrawTheSame)
{
    const Case upright { "upright", { 20, 20 }, { 4, 4, 20, 20 }, 0.0f };
    auto frame = windowBackground(64, 48).getClippedImage(upright.area).createCopy();
    const auto untouched = frame.createCopy();

    // Only moved, not resampled: JUCE copies the pixels instead.
    EXPECT_FALSE(warbler::drawTurnedImageExactly(frame, upright.area.getPosition(), noisyPicture(20, 20),
                                                 placementFor(upright)));

    // A picture without alpha.
    const Case turned { "turned", { 7, 5 }, { 4, 4, 20, 20 }, 1.0f };
    EXPECT_FALSE(warbler::drawTurnedImageExactly(frame, turned.area.getPosition(),
                                                 noisyPicture(7, 5).convertedToFormat(juce::Image::RGB),
                                                 placementFor(turned)));

    {
        const ScopedDrawing juceOnly(TurnedImageDrawing::juceOnly);
        EXPECT_FALSE(warbler::drawTurnedImageExactly(frame, turned.area.getPosition(), noisyPicture(7, 5),
                                                     placementFor(turned)));
    }

    EXPECT_EQ(differingPixels(frame, untouched), 0) << "nothing drawn when JUCE is left to draw";
}
} // namespace
