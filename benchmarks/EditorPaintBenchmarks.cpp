// Cost of painting the window: one animation frame (what the screen repaints on each timer
// tick, the two reels' areas) and the whole window (opening, uncovering).
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The reels' areas, as the editor lays them out.
const juce::Rectangle<int> leftReel { 192, 91, 143, 143 };
const juce::Rectangle<int> rightReel { 446, 91, 143, 143 };

struct OpenWindow
{
    juce::ScopedJuceInitialiser_GUI gui;
    WarblerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };
    juce::Image screen { juce::Image::ARGB, 760, 760, true };

    ~OpenWindow() { processor.editorBeingDeleted(editor.get()); }

    // Paints the editor into the screen image clipped to the dirty region, the way a window
    // peer does when it handles a repaint.
    void paint(const juce::RectangleList<int>& dirty)
    {
        juce::Graphics g(screen);
        g.reduceClipRegion(dirty);
        editor->paintEntireComponent(g, true);
    }
};

void reportPerFrame(benchmark::State& state)
{
    // Shown with an SI prefix: "412u" is 412 microseconds per frame.
    state.counters["time_per_frame"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void reelFrame(benchmark::State& state)
{
    OpenWindow window;
    juce::RectangleList<int> dirty;
    dirty.add(leftReel);
    dirty.add(rightReel);
    window.paint(window.editor->getLocalBounds()); // the first paint may prepare the background

    for (auto _ : state)
    {
        window.paint(dirty);
        benchmark::DoNotOptimize(window.screen.getPixelAt(260, 160));
    }

    reportPerFrame(state);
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

BENCHMARK(reelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
