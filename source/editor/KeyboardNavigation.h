#pragma once

#include "SliderKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace warbler
{
// The ring drawn around the control that holds the keyboard focus: a cream halo under an
// ink line, so it reads on the pale paper and in the dark mouth alike.
class FocusRing : public juce::Component
{
public:
    FocusRing();

    // Puts the ring around `target` (bounds in the ring's parent), or hides it for null.
    void surround(juce::Component* target);
    juce::Component* getTarget() const { return target.getComponent(); }

    void paint(juce::Graphics&) override;

    static constexpr int margin = 3;

private:
    juce::Component::SafePointer<juce::Component> target;
};

// Keyboard use of the window. Tab walks the controls in the window's reading order and the
// ring shows where the keyboard is; Return or Space presses the button holding the keyboard,
// the arrow, Page and Home / End keys turn the knob holding it. A mouse click leaves the
// keyboard with the window itself, so Return or Space after a click never presses the
// control that was clicked.
class KeyboardNavigation : private juce::FocusChangeListener, private juce::MouseListener, private juce::KeyListener
{
public:
    // `readingOrder` lists the window's controls (direct children) in Tab order.
    KeyboardNavigation(juce::Component& window, const std::vector<juce::Component*>& readingOrder);
    ~KeyboardNavigation() override;

    const FocusRing& getRing() const { return ring; }

private:
    void globalFocusChanged(juce::Component* focused) override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&, juce::Component* originatingComponent) override;

    // The window's direct child that holds `focused` (itself or one of its parts), if any.
    juce::Component* controlHolding(juce::Component* focused) const;

    juce::Component& window;
    std::vector<juce::Component*> sliders;
    SliderKeys sliderKeys;
    FocusRing ring;
};
} // namespace warbler
