#pragma once

#include <juce_core/juce_core.h>

class WarblerProcessor;

namespace warbler
{
// Builds a window for the processor and writes the full 760 x 760 picture as a PNG. Returns false when the file cannot be written.
bool writeEditorSnapshot(WarblerProcessor& processor, const juce::File& png);
} // namespace warbler
