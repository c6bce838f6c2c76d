#pragma once

#include <juce_core/juce_core.h>

namespace warbler
{
// The Standalone program's own settings (audio device, the plug-in's state,
// the input muting) are read by JUCE's PropertiesFile, whose XML parser
// trusts its input: a processing instruction inside the document makes it
// spin for ever, deep nesting overflows its stack, and a FIFO in the file's
// place blocks it. So the file is checked first, as any outside XML is.
struct SettingsFileCheck
{
    enum class Outcome
    {
        absent,   // nothing there: JUCE starts with defaults
        readable, // left as it is, for JUCE to read
        setAside, // moved to `backup`; JUCE starts with defaults
        failed,   // unreadable and could not be moved: do not let JUCE read it
    };
    Outcome outcome = Outcome::absent;
    juce::File backup;
};

// Checks `file` and moves an unreadable one (or anything but a regular file)
// aside to "<name>-unreadable-<date><suffix>" beside it, so it is kept for
// the user and JUCE never parses it.
SettingsFileCheck setAsideUnreadableSettingsFile(const juce::File& file);

// The one line that tells the user what happened, or empty when there is
// nothing to say.
juce::String describeSettingsFileCheck(const juce::File& file, const SettingsFileCheck& check);
} // namespace warbler
