#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace warbler
{
// How far one key press moves a control, as a share of its whole range: the arrow keys take
// the fine step, Page Up / Page Down and Shift with an arrow the coarse one, Home and End go
// to the ends.
struct KeyStep
{
    enum class Kind
    {
        none,
        fine,
        coarse,
        toEnd
    };

    Kind kind = Kind::none;
    int direction = 0; // +1 up or right, -1 down or left
};

constexpr double coarseStepShare = 0.1;

KeyStep keyStepFor(const juce::KeyPress& key);

// The value a single-value slider moves to for `step`: the slider's own interval for a fine
// step (a hundredth of the range when it has none), a tenth of the range for a coarse step
// and never less than a fine one, the range's end for Home and End.
double steppedSliderValue(const juce::Slider& slider, KeyStep step);

// Turns the knobs and sliders it listens to by keyboard. Each press is one host gesture, as a
// short drag would be.
class SliderKeys : public juce::KeyListener
{
public:
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
};
} // namespace warbler
