/*
 * Turns key presses into slider moves in two steps. keyStepFor maps a key to a step size and
 * direction without knowing the slider, then steppedSliderValue turns that step into a value
 * inside the slider's range. keyPressed joins the two and keeps no state; its return value tells
 * JUCE whether the key was used.
 */
#include "SliderKeys.h"

namespace warbler
{
KeyStep keyStepFor(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return {};

    const int code = key.getKeyCode();
    const bool shift = modifiers.isShiftDown();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return { shift ? KeyStep::Kind::coarse : KeyStep::Kind::fine, +1 };

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return { shift ? KeyStep::Kind::coarse : KeyStep::Kind::fine, -1 };

    // Past the arrows Shift has no meaning, so Shift with Page Up, Home or End goes unhandled.
    if (shift)
        return {};

    if (code == juce::KeyPress::pageUpKey)
        return { KeyStep::Kind::coarse, +1 };

    if (code == juce::KeyPress::pageDownKey)
        return { KeyStep::Kind::coarse, -1 };

    if (code == juce::KeyPress::endKey)
        return { KeyStep::Kind::toEnd, +1 };

    if (code == juce::KeyPress::homeKey)
        return { KeyStep::Kind::toEnd, -1 };

    return {};
}

double steppedSliderValue(const juce::Slider& slider, KeyStep step)
{
    const auto range = slider.getRange();
    const double fine = slider.getInterval() > 0.0 ? slider.getInterval() : range.getLength() / 100.0;

    switch (step.kind)
    {
    case KeyStep::Kind::fine:
        return range.clipValue(slider.getValue() + step.direction * fine);
    case KeyStep::Kind::coarse:
        // With a range of 0 to 7 and an interval of 1, a tenth is 0.7, so the fine step of 1 wins.
        return range.clipValue(slider.getValue() +
                               step.direction * juce::jmax(fine, range.getLength() * coarseStepShare));
    case KeyStep::Kind::toEnd:
        return step.direction > 0 ? range.getEnd() : range.getStart();
    case KeyStep::Kind::none:
        break;
    }

    return slider.getValue();
}

bool SliderKeys::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto* slider = dynamic_cast<juce::Slider*>(originatingComponent);
    const auto step = keyStepFor(key);

    if (slider == nullptr || step.kind == KeyStep::Kind::none || !slider->isEnabled() || slider->isTwoValue() ||
        slider->isThreeValue())
        return false;

    const double target = steppedSliderValue(*slider, step);

    // At the end of the range no gesture is opened, yet the key still counts as handled.
    if (!juce::exactlyEqual(target, slider->getValue()))
    {
        // The synchronous notification reaches listeners before the gesture closes at the end of
        // this scope.
        const juce::Slider::ScopedDragNotification gesture(*slider);
        slider->setValue(target, juce::sendNotificationSync);
    }

    return true;
}
} // namespace warbler
