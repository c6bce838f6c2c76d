/*
 * Draws the progress line on stderr, with the timing kept by the object itself. The render loop
 * calls update after a block, which redraws at most every 100 ms; finish adds the last state, and
 * the destructor ends the line. `shown` links them: until a first draw has happened, finish and
 * the destructor print nothing.
 */
#include "Progress.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace newtlark
{
namespace
{
constexpr double delayBeforeShowingMs = 1000.0;
constexpr double redrawIntervalMs = 100.0;
constexpr int barWidth = 24;
constexpr int labelWidth = 20;
} // namespace

// A name over 20 characters becomes its first 17 plus "...", which limits the line's width.
ProgressBar::ProgressBar(const juce::String& name, juce::int64 samples, double rate, bool wanted)
    : label(name.length() > labelWidth ? name.substring(0, labelWidth - 3) + "..." : name), inputSamples(samples),
      sampleRate(rate), enabled(wanted && isatty(STDERR_FILENO) != 0), startMs(juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar()
{
    if (shown)
        std::cerr << std::endl;
}

void ProgressBar::update(juce::int64 renderedSamples)
{
    if (!enabled)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (now - startMs < delayBeforeShowingMs || now - lastDrawMs < redrawIntervalMs)
        return;
    lastDrawMs = now;
    draw(renderedSamples);
}

void ProgressBar::finish(juce::int64 renderedSamples)
{
    if (shown)
        draw(renderedSamples);
}

void ProgressBar::draw(juce::int64 renderedSamples)
{
    // Clamped at the input's length so the tail stays at 100 %; an empty input counts as done,
    // which avoids dividing by zero.
    const double inputDone =
        inputSamples > 0 ? (double)std::min(renderedSamples, inputSamples) / (double)inputSamples : 1.0;
    const int filled = (int)(inputDone * barWidth);
    const double renderedSeconds = (double)renderedSamples / sampleRate;
    const double elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;

    juce::String line;
    line << "\r" << label << " [" << juce::String::repeatedString("#", filled)
         << juce::String::repeatedString("-", barWidth - filled) << "] "
         << juce::String((int)(inputDone * 100.0)).paddedLeft(' ', 3) << "%  " << juce::String(renderedSeconds, 1)
         << " s";
    if (renderedSamples > inputSamples)
        line << " (tail " << juce::String((double)(renderedSamples - inputSamples) / sampleRate, 1) << " s)";
    // The floor of one millisecond keeps the division finite, and the escape code clears what a
    // longer earlier line left behind.
    line << "  " << juce::String(renderedSeconds / std::max(elapsedSeconds, 1.0e-3), 1) << "x real time\x1b[K";
    std::cerr << line << std::flush;
    shown = true;
}
} // namespace newtlark
