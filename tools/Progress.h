#pragma once

#include <juce_core/juce_core.h>

namespace newtlark
{
// A one-line progress bar on stderr: percent of the input, seconds rendered
// and speed as a multiple of real time. It appears only when stderr is a
// terminal, --quiet was not given, and the render has run for a second, so
// short renders and redirected output stay silent.
class ProgressBar
{
public:
    ProgressBar(const juce::String& label, juce::int64 inputSamples, double sampleRate, bool wanted);
    ~ProgressBar();

    void update(juce::int64 renderedSamples);

    // Draws the final state, if the bar is showing.
    void finish(juce::int64 renderedSamples);

private:
    void draw(juce::int64 renderedSamples);

    juce::String label;
    juce::int64 inputSamples;
    double sampleRate;
    bool enabled;
    bool shown = false;
    double startMs;
    double lastDrawMs = 0.0;
};
} // namespace newtlark
