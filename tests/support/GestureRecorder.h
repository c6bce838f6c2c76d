#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <string>
#include <vector>

// Records what the host would see from the given parameters (the two filter corners unless
// told otherwise): every gesture begin and end and every value change, as "filterHp begin",
// "filterLp value", "filterLp end" and so on.
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder(juce::AudioProcessorValueTreeState& state,
                             std::initializer_list<const char*> ids = { "filterHp", "filterLp" })
        : GestureRecorder(state, std::vector<const char*>(ids))
    {
    }

    GestureRecorder(juce::AudioProcessorValueTreeState& state, const std::vector<const char*>& ids)
    {
        for (const char* id : ids)
        {
            auto* parameter = state.getParameter(id);
            parameter->addListener(this);
            watched.push_back({ parameter, id });
        }
    }

    ~GestureRecorder() override
    {
        for (auto& entry : watched)
            entry.parameter->removeListener(this);
    }

    std::vector<std::string> events;

    // The events with consecutive repeated value changes folded into one, so a drag reads
    // "begin, value, end" however many mouse steps it took.
    std::vector<std::string> folded() const
    {
        std::vector<std::string> result;

        for (const auto& event : events)
            if (result.empty() || result.back() != event)
                result.push_back(event);

        return result;
    }

private:
    struct Watched
    {
        juce::AudioProcessorParameter* parameter;
        std::string id;
    };

    std::string idOf(int parameterIndex) const
    {
        for (const auto& entry : watched)
            if (entry.parameter->getParameterIndex() == parameterIndex)
                return entry.id;

        return "?";
    }

    void parameterValueChanged(int parameterIndex, float) override
    {
        events.push_back(idOf(parameterIndex) + " value");
    }

    void parameterGestureChanged(int parameterIndex, bool starting) override
    {
        events.push_back(idOf(parameterIndex) + (starting ? " begin" : " end"));
    }

    std::vector<Watched> watched;
};
