#pragma once

#include <juce_core/juce_core.h>

namespace warbler
{
// The user's home folder. An empty or relative HOME counts as unset, and the
// home folder then comes from the user database: JUCE takes HOME as it
// stands, which with HOME="" puts "~/.config" at the filesystem root.
juce::File userHomeFolder();

// JUCE's folder for per-user application data (~/.config on Linux), found
// from userHomeFolder() where HOME cannot be used.
juce::File userSettingsFolder();
} // namespace warbler
