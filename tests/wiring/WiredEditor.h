#pragma once

#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/HostRecorder.h"
#include "support/MouseEvents.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

// Delivers what the message loop holds (button clicks posted by triggerClick, for one).
inline void deliverPendingMessages()
{
    for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

// A real editor on a real processor, reached only through its child components, the way a
// user (or assistive technology) reaches it.
class WiredEditor : public ::testing::Test
{
protected:
    WarblerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };
    HostRecorder host { processor };

    ~WiredEditor() override { closeEditor(); }

    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted(editor.get());
            editor.reset();
        }
    }

    juce::Component& childTitled(const juce::String& title) const
    {
        for (auto* child : editor->getChildren())
            if (child->getTitle() == title)
                return *child;

        ADD_FAILURE() << "no child titled " << title;
        throw std::runtime_error("missing child");
    }

    template <typename Type> Type& titled(const juce::String& title) const
    {
        return dynamic_cast<Type&>(childTitled(title));
    }

    // A click as JUCE delivers it from the mouse or the keyboard: toggles, then onClick.
    static void click(juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    juce::Slider& timeKnob() const { return titled<juce::Slider>("TIME"); }
    juce::Button& syncToggle() const { return titled<juce::Button>("TIME SYNC"); }

    juce::Label& labelAt(juce::Rectangle<int> bounds) const
    {
        for (auto* child : editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getBounds() == bounds)
                return *label;

        ADD_FAILURE() << "no label at " << bounds.toString();
        throw std::runtime_error("missing label");
    }

    juce::String timeReadout() const { return labelAt({ 70, 587, 155, 15 }).getText(); }

    // The editor's timer callback, run by hand so a test decides when the tick happens (the
    // editor derives from juce::Timer privately; the C-style cast is the one conversion the
    // language allows to a private base).
    void timerTick() { ((juce::Timer*)(WarblerEditor*)editor.get())->timerCallback(); }

    // A knob drag as JUCE's slider runs it: drag start, synchronous value changes, drag end.
    static void beginDrag(juce::Slider& slider)
    {
        if (slider.onDragStart)
            slider.onDragStart();
    }

    static void dragTo(juce::Slider& slider, double value) { slider.setValue(value, juce::sendNotificationSync); }

    // A left-button mouse event on a component, positions in its own coordinates.
    static juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> position,
                                       juce::Point<float> downPosition, int clicks = 1)
    {
        return leftButtonEvent(target, position, downPosition, 0, clicks);
    }

    static void endDrag(juce::Slider& slider)
    {
        if (slider.onDragEnd)
            slider.onDragEnd();
    }
};
