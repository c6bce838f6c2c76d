#include "StandaloneKeyboardFocus.h"

namespace warbler
{
namespace
{
// The window is mapped by the X server in its own time after it is made visible: ask every
// 50 ms, for two seconds at most.
constexpr int openingRetryMs = 50;
constexpr int openingAttemptLimit = 40;
} // namespace

StandaloneKeyboardFocus::StandaloneKeyboardFocus(juce::Component& topLevelWindow,
                                                 std::function<juce::Component*()> editor)
    : window(topLevelWindow), editorOf(std::move(editor))
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
    startTimer(openingRetryMs);
}

StandaloneKeyboardFocus::~StandaloneKeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void StandaloneKeyboardFocus::globalFocusChanged(juce::Component* focused)
{
    if (focused == &window)
        handToEditor();
}

void StandaloneKeyboardFocus::timerCallback()
{
    auto* editor = editorOf();

    if ((editor != nullptr && editor->hasKeyboardFocus(true)) || ++openingAttempts > openingAttemptLimit)
    {
        stopTimer();
        return;
    }

    // Nothing in the window holds the keyboard yet, or the window itself does.
    if (window.isShowing() && (!window.hasKeyboardFocus(true) || window.hasKeyboardFocus(false)))
        handToEditor();
}

void StandaloneKeyboardFocus::handToEditor()
{
    if (auto* editor = editorOf(); editor != nullptr && editor->isShowing() && editor->getWantsKeyboardFocus())
        editor->grabKeyboardFocus();
}
} // namespace warbler
