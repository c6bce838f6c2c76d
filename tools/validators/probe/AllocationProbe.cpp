// A mono LV2 effect that passes its input through a buffer it allocates with
// operator new on every call of run(): the one fault a real-time plug-in must
// not have. The validate stage expects pluginval's allocation test to reject
// it; if that test ever passes here, it is blind to the plug-ins it loads.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace
{
struct Probe
{
    const float* input = nullptr;
    float* output = nullptr;
    // Replaced on every run, so the allocation escapes and cannot be elided.
    std::unique_ptr<float[]> scratch;
};

enum Port : uint32_t
{
    inputPort = 0,
    outputPort = 1
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new Probe;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto& probe = *static_cast<Probe*>(handle);
    if (port == inputPort)
        probe.input = static_cast<const float*>(data);
    else if (port == outputPort)
        probe.output = static_cast<float*>(data);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto& probe = *static_cast<Probe*>(handle);
    probe.scratch.reset(new float[frames + 1]);
    if (probe.input == nullptr || probe.output == nullptr)
        return;
    std::copy_n(probe.input, frames, probe.scratch.get());
    std::copy_n(probe.scratch.get(), frames, probe.output);
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Probe*>(handle);
}

const LV2_Descriptor descriptor {
    "urn:newtlark:allocation-probe", instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
