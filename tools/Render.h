#pragma once

#include <juce_core/juce_core.h>

namespace newtlark
{
// `newtlark render IN OUT [options]` and `newtlark render IN... -o FOLDER
// [options]`: the plug-in's processor applied to audio files. Returns the
// exit code.
int runRender(const juce::StringArray& args);
} // namespace newtlark
