#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A left-button mouse event on a component, positions in its own coordinates, as JUCE would
// hand it to mouseDown, mouseDrag or mouseUp; `extra` adds keys held with the button (shift).
inline juce::MouseEvent leftButtonEvent(juce::Component& target, juce::Point<float> position,
                                        juce::Point<float> downPosition, int extra = 0, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             downPosition,
             now,
             clicks,
             position != downPosition };
}
