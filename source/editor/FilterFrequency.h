#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/FilterCorners.h"

#include <optional>
#include <string>

// The filter corner frequencies as the editor shows and takes them: the corners read from the
// parameters by the rule the engine hears them by, the typed-entry parser, the text formats and
// the commit of a typed value.
namespace warbler
{
// Reads the current filterHp and filterLp values and applies the corner rule
// (sanitiseFilterCorners).
FilterCorners displayedFilterCorners(juce::AudioProcessorValueTreeState& state);

// Reads a typed frequency such as "1500", "1.5 kHz" or "1.5k" (one unit suffix, the classic
// "." decimal separator whatever the user's locale, the whole text must be used up). Returns
// the frequency in hertz clamped to 20..20000, or nothing when the text is not a frequency.
std::optional<double> parseFilterFrequency(const std::string& text);

// "632.46 Hz", "62.5 Hz", "20000 Hz": two decimals with trailing zeros and point removed.
juce::String filterFrequencyReadout(double hertz);

// "1500.00": the plain two-decimal number put into a label's text editor for retyping.
juce::String filterFrequencyEditorText(double hertz);

// Applies a typed frequency to filterHp (low = true) or filterLp (low = false) in one complete
// gesture. The value never crosses the other corner. Returns false, changing nothing, when
// the text is not a frequency.
bool commitFilterFrequency(juce::AudioProcessorValueTreeState& state, bool low, const juce::String& text);

// Rewrites both frequency readouts from the parameters without notification; a label whose
// text editor is open is left alone so a timer tick never overwrites what the user types.
void refreshFilterFrequencyLabels(juce::AudioProcessorValueTreeState& state, juce::Label& lowLabel,
                                  juce::Label& highLabel);

// For a label's onEditorShow: puts the current corner into the open text editor as a plain
// two-decimal number, without notification, all selected so typing replaces it.
void showFilterFrequencyForEditing(juce::AudioProcessorValueTreeState& state, juce::Label& label, bool low);
} // namespace warbler
