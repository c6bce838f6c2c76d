#pragma once

#include "support/HostRecorder.h"

#include <vector>

// The host recorder under the name the preset row's tests still use: every parameter, values
// hidden ("time value"). The ID list it once filtered by is ignored; those tests pass all
// nineteen. New tests use HostRecorder.
struct GestureRecorder : HostRecorder
{
    GestureRecorder(juce::AudioProcessorValueTreeState& state, const std::vector<const char*>&)
        : HostRecorder(state.processor, Values::hidden)
    {
    }
};
