#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace warbler
{
// Keeps the keyboard with the plug-in's window inside the Standalone program's top-level
// window. That window takes the keyboard itself whenever it is activated or clicked outside
// the plug-in's controls (its title bar, its frame), and there no key reaches the controls:
// Tab does nothing. Whenever the top-level window itself holds the keyboard it is handed on to
// the plug-in's window, which holds it without acting on any key until Tab enters the
// controls. When the program opens, the plug-in's window also asks for the keyboard once the
// top-level window is on screen, for displays where no window manager gives it one.
//
// Only the Standalone program uses this: in a host, the keyboard belongs to the host until
// the user reaches into the plug-in's window.
class StandaloneKeyboardFocus : private juce::FocusChangeListener, private juce::Timer
{
public:
    // `editor` gives the plug-in's window when there is one.
    StandaloneKeyboardFocus(juce::Component& topLevelWindow, std::function<juce::Component*()> editor);
    ~StandaloneKeyboardFocus() override;

private:
    void globalFocusChanged(juce::Component* focused) override;
    void timerCallback() override;
    void handToEditor();

    juce::Component& window;
    std::function<juce::Component*()> editorOf;
    int openingAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE(StandaloneKeyboardFocus)
};
} // namespace warbler
