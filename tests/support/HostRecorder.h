#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

// What a host sees of a plug-in's parameters, in order: gesture begins and ends and value
// changes, as "sync begin", "sync=5", "sync end" (plain values, whole numbers without
// decimals). With Values::hidden a value change reads "sync value", for tests of the shape of
// a drag, whose in-between values depend on the mouse steps.
class HostRecorder : private juce::AudioProcessorListener
{
public:
    enum class Values
    {
        shown,
        hidden
    };

    explicit HostRecorder(juce::AudioProcessor& processorToWatch, Values valuesToRecord = Values::shown)
        : processor(processorToWatch), values(valuesToRecord)
    {
        processor.addListener(this);
    }

    ~HostRecorder() override { processor.removeListener(this); }

    // Open, so a test can mark where its own callbacks ran among the host's events.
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
            if (endsWith(event, " begin") || endsWith(event, " end"))
                result.push_back(event);

        return result;
    }

    // True when some value change was reported for the parameter.
    bool wrote(const std::string& id) const
    {
        for (const auto& event : events)
            if (event.rfind(id + "=", 0) == 0 || event == id + " value")
                return true;

        return false;
    }

private:
    static bool endsWith(const std::string& text, const std::string& ending)
    {
        return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
    }

    juce::RangedAudioParameter& parameterAt(int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    }

    std::string idAt(int index) const { return parameterAt(index).getParameterID().toStdString(); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        if (values == Values::hidden)
        {
            events.push_back(idAt(index) + " value");
            return;
        }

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
    const Values values;
};
