#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Two-thumb filter control: the left thumb is the high-pass corner (filterHp), the right thumb
// the low-pass corner (filterLp), on a logarithmic 20 Hz to 20 kHz scale. Each thumb is bound to
// its parameter by hand so that a drag writes only the dragged corner inside one gesture, and a
// crossed pair from automation is shown at its geometric mean without being written back.
// Reached with Tab, the control takes the keyboard one thumb at a time: Tab moves from the
// left thumb to the right one (Shift-Tab back), and the keys move the thumb that holds it.
class WarblerRangeSlider : public juce::Slider
{
public:
    explicit WarblerRangeSlider(juce::AudioProcessorValueTreeState& state);
    ~WarblerRangeSlider() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGainedWithDirection(FocusChangeType, FocusChangeDirection) override;
    void focusLost(FocusChangeType) override;

    // The thumb the keys move while the control holds the keyboard: 1 the left (high-pass)
    // thumb, 2 the right (low-pass) one.
    int getKeyboardThumb() const { return keyboardThumb; }

    // Moves the thumbs to the current parameter values without writing them back.
    void refresh();

private:
    static constexpr int minimumThumb = 1;
    static constexpr int maximumThumb = 2;

    juce::ParameterAttachment& attachmentFor(int thumb);
    void startThumbDrag();
    void endThumbDrag();
    void writeThumbValues();
    // Moves the keyboard's thumb for a key; false for keys that move no thumb.
    bool moveKeyboardThumb(const juce::KeyPress&);

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<juce::ParameterAttachment> lowAttachment;
    std::unique_ptr<juce::ParameterAttachment> highAttachment;
    bool updating = false;
    bool dragging = false;
    int activeThumb = minimumThumb;
    int keyboardThumb = minimumThumb;
    juce::Point<float> mouseDownPosition;
    double shownMinimum = 0.0; // the thumb values refresh() last placed
    double shownMaximum = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerRangeSlider)
};
