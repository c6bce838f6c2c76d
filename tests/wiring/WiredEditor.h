#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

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

// What a host sees of the plug-in's parameters: gesture begins and ends and value changes,
// as "sync begin", "sync=5", "sync end" (plain values, whole numbers where the value is whole).
class HostRecorder : private juce::AudioProcessorListener
{
public:
    explicit HostRecorder(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }

    ~HostRecorder() override { processor.removeListener(this); }

    std::vector<std::string> events;

    void clear() { events.clear(); }

    // The events with repeated consecutive entries folded into one, so a drag reads
    // "begin, value, end" however many steps it took.
    std::vector<std::string> folded() const
    {
        std::vector<std::string> result;

        for (const auto& event : events)
            if (result.empty() || result.back() != event)
                result.push_back(event);

        return result;
    }

    // Only the gesture events, in order.
    std::vector<std::string> gestures() const
    {
        std::vector<std::string> result;

        for (const auto& event : events)
            if (event.find(" begin") != std::string::npos || event.find(" end") != std::string::npos)
                result.push_back(event);

        return result;
    }

    // True when some value change was reported for the parameter.
    bool wrote(const std::string& id) const
    {
        for (const auto& event : events)
            if (event.rfind(id + "=", 0) == 0)
                return true;

        return false;
    }

private:
    juce::RangedAudioParameter& parameterAt(int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    }

    std::string idAt(int index) const { return parameterAt(index).getParameterID().toStdString(); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        const float plain = parameterAt(index).convertFrom0to1(normalised);
        events.push_back(idAt(index) + "=" +
                         juce::String(plain, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".").toStdString());
    }

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back(idAt(index) + " begin");
    }

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back(idAt(index) + " end");
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
};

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

    float raw(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }

    // A host automation write: no gesture, just the new value.
    void hostSets(const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }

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
