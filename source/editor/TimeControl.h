#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// The TIME knob and the TIME SYNC toggle. The knob has no attachment: in free mode it edits
// `time` in milliseconds, in sync mode it walks the eight note divisions of `sync` from
// shortest to longest. The free time survives in `time` while sync is on, and the last
// division in the processor's lastSyncDivision while sync is off.
//
// The knob and its readout stand in the window's row of four knobs, so the window owns and
// places them; this part takes over what they do and owns the toggle, which it adds to the
// window. Both must outlive it.
class TimeControl
{
public:
    TimeControl(WarblerProcessor&, juce::LookAndFeel&, juce::Slider& knob, juce::Label& valueLabel,
                juce::Component& window);
    ~TimeControl();

    juce::ToggleButton& syncToggle() { return syncButton; }

    // Brings the knob, its readout and the toggle in line with `sync` and `time`.
    void refresh();

private:
    void syncButtonClicked();
    void dragStarted();
    void dragEnded();
    void knobChanged();
    juce::String text(double knobValue) const;

    WarblerProcessor& processor;
    juce::Slider& knob;
    juce::Label& valueLabel;
    juce::ToggleButton syncButton;
    bool updating = false;
    bool dragging = false;
    bool syncActive = false;
    juce::AudioProcessorParameter* gestureParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE(TimeControl)
};
} // namespace warbler
