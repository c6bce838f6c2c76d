// Cost of painting the window: one animation frame (what the screen repaints on each timer
// tick, the two reels' areas) and the whole window (opening, uncovering).
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/TurnedImageRenderer.h"
#include "editor/WarblerReel.h"

#include <BinaryData.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// The reels' areas, as the editor lays them out.
const juce::Rectangle<int> leftReel { 192, 91, 143, 143 };
const juce::Rectangle<int> rightReel { 446, 91, 143, 143 };
// 0.2 turns per second at 30 ticks per second.
constexpr float reelStepPerTick = 0.2f * juce::MathConstants<float>::twoPi / 30.0f;

struct OpenWindow
{
    juce::ScopedJuceInitialiser_GUI gui;
    WarblerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };
    juce::Image screen { juce::Image::ARGB, 760, 760, true };
    float angle = 0.0f;

    ~OpenWindow() { processor.editorBeingDeleted(editor.get()); }

    // Turns both reels by one timer tick's worth, as the editor's timer does while idle.
    void turnReels()
    {
        angle = std::fmod(angle + reelStepPerTick, juce::MathConstants<float>::twoPi);

        for (auto* child : editor->getChildren())
            if (auto* reel = dynamic_cast<WarblerReel*>(child))
                reel->angle = angle;
    }

    // Paints the editor into the screen image clipped to the dirty region, the way a window
    // peer does when it handles a repaint.
    void paint(const juce::RectangleList<int>& dirty)
    {
        juce::Graphics g(screen);
        g.reduceClipRegion(dirty);
        editor->paintEntireComponent(g, true);
    }

    // The reels' areas, as a timer tick repaints them.
    static juce::RectangleList<int> reelAreas()
    {
        juce::RectangleList<int> dirty;
        dirty.add(leftReel);
        dirty.add(rightReel);
        return dirty;
    }
};

void reportPerFrame(benchmark::State& state)
{
    // Shown with an SI prefix: "412u" is 412 microseconds per frame.
    state.counters["time_per_frame"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Time per pixel of the two reels' areas, in seconds ("2.1n" is 2.1 ns per pixel).
void reportPerReelPixel(benchmark::State& state)
{
    const double pixels = (double)state.iterations() * (double)(leftReel.getWidth() * leftReel.getHeight() * 2);
    state.counters["time_per_reel_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An idle animation frame: the reels have turned since the last one. Argument 0 draws the reels
// through JUCE's own drawing (how every frame was drawn before the reels kept frames of their
// own, and how they are drawn without AVX2), 1 the fastest way.
void reelFrame(benchmark::State& state)
{
    warbler::setTurnedImageDrawing(state.range(0) == 0 ? warbler::TurnedImageDrawing::juceOnly
                                                       : warbler::TurnedImageDrawing::fastest);
    OpenWindow window;
    const auto dirty = OpenWindow::reelAreas();
    window.paint(window.editor->getLocalBounds()); // the first paint may prepare the background

    for (auto _ : state)
    {
        window.turnReels();
        window.paint(dirty);
        benchmark::DoNotOptimize(window.screen.getPixelAt(260, 160));
    }

    warbler::setTurnedImageDrawing(warbler::TurnedImageDrawing::fastest);
    reportPerFrame(state);
    reportPerReelPixel(state);
}

// The reels' areas repainted without turning (another window uncovering them, say).
void reelFrameUnturned(benchmark::State& state)
{
    OpenWindow window;
    const auto dirty = OpenWindow::reelAreas();
    window.paint(window.editor->getLocalBounds()); // the first paint may prepare the background

    for (auto _ : state)
    {
        window.paint(dirty);
        benchmark::DoNotOptimize(window.screen.getPixelAt(260, 160));
    }

    reportPerFrame(state);
}

// One reel's turned picture alone, over its backdrop in the window's pixel grid, each way it can
// be drawn: 0 through juce::Graphics, 1 the portable exact fill, 2 the fastest exact fill.
void turnedReelPicture(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto picture =
        juce::ImageCache::getFromMemory(BinaryData::reel_left_v117_png, BinaryData::reel_left_v117_pngSize);
    const auto bounds = leftReel.withZeroOrigin().toFloat();
    warbler::TurnedImagePlacement placement;
    placement.clip.addEllipse(bounds);
    placement.stretch = juce::AffineTransform::scale(bounds.getWidth() / (float)picture.getWidth(),
                                                     bounds.getHeight() / (float)picture.getHeight());

    const auto way = state.range(0);
    warbler::setTurnedImageDrawing(way == 2 ? warbler::TurnedImageDrawing::fastest
                                            : warbler::TurnedImageDrawing::portable);
    juce::Image window(juce::Image::ARGB, 760, 760, true);
    auto frame = window.getClippedImage(leftReel).createCopy();
    float angle = 0.0f;

    for (auto _ : state)
    {
        angle = std::fmod(angle + reelStepPerTick, juce::MathConstants<float>::twoPi);
        placement.turn = juce::AffineTransform::rotation(angle, bounds.getCentreX(), bounds.getCentreY());

        if (way == 0)
        {
            juce::Graphics g(window);
            g.reduceClipRegion(leftReel);
            g.setOrigin(leftReel.getPosition());
            g.reduceClipRegion(placement.clip);
            g.addTransform(placement.turn);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImageTransformed(picture, placement.stretch);
        }
        else
        {
            warbler::drawTurnedImageExactly(frame, leftReel.getPosition(), picture, placement);
        }

        benchmark::ClobberMemory();
    }

    warbler::setTurnedImageDrawing(warbler::TurnedImageDrawing::fastest);
    const double pixels = (double)state.iterations() * (double)(leftReel.getWidth() * leftReel.getHeight());
    state.counters["time_per_reel_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void wholeWindow(benchmark::State& state)
{
    OpenWindow window;
    window.paint(window.editor->getLocalBounds());

    for (auto _ : state)
    {
        window.paint(window.editor->getLocalBounds());
        benchmark::DoNotOptimize(window.screen.getPixelAt(380, 380));
    }

    reportPerFrame(state);
}
} // namespace

BENCHMARK(reelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(reelFrameUnturned)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedReelPicture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
