#pragma once

#include <juce_core/juce_core.h>

namespace newtlark
{
// `newtlark render IN.wav OUT.wav [--set ID=VALUE]... [--bpm BPM] [--block N] [--tail SECONDS]`
int runRender(const juce::StringArray& args);
} // namespace newtlark
