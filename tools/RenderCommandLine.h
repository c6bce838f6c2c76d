#pragma once

#include "AudioFile.h"
#include "Automation.h"
#include "ToolSupport.h"

#include <optional>
#include <vector>

namespace newtlark
{
constexpr int defaultBlockSize = 512;

// Everything `newtlark render` was asked to do, checked: every value is in
// range and every parameter exists before any file is touched.
struct RenderOptions
{
    juce::Array<juce::File> inputs;
    juce::File output; // the output file, or the folder with -o
    bool outputIsFolder = false;
    std::optional<warbler::Preset> preset;
    std::vector<Setting> settings;
    std::vector<AutomationPoint> automation;
    std::optional<double> bpm;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds; // nothing: until the echoes have died away
    std::optional<SampleFormat> format;
    bool quiet = false;
    bool strict = false;
};

// Reads the arguments after "render". On a bad command line returns nothing
// and sets `failure` (exit code 2, one line naming what was wrong).
std::optional<RenderOptions> parseRenderCommandLine(const juce::StringArray& args, Failure& failure);
} // namespace newtlark
