#pragma once

#include <juce_core/juce_core.h>

namespace warbler
{
// The longest preset name the program stores, in characters (Unicode code
// points). XML turns each character outside ASCII, and each of & < > " and
// the line ends, into a reference of up to ten bytes, so this bound also caps
// what a name costs the saved state and the preset file: at most this many
// references in one value, a quarter of what their readers take.
inline constexpr int maxPresetNameLength = 64;

// A name as the program stores it, and what had to change to make it so.
struct CleanedPresetName
{
    juce::String name;
    bool shortened = false; // cut to maxPresetNameLength characters
    bool replaced = false;  // held characters no name may hold (see cleanPresetName)
};

// Makes any text a name the saved state and the preset file take back as it
// was written: control characters (line ends and tabs among them) become
// spaces; lone surrogates, values past Unicode and the non-characters U+FFFE
// and U+FFFF become U+FFFD; the result is cut to maxPresetNameLength
// characters. Cleaning a cleaned name changes nothing.
CleanedPresetName cleanPresetName(const juce::String& text);
} // namespace warbler
