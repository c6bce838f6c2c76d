#pragma once

// Control settings written straight onto the engine, as the processor's parameter mapping would write them, for the
// tests that run the engine alone (no JUCE).
#include "dsp/TapeEcho.h"

#include <cmath>
#include <functional>

namespace dsptest
{
using EngineSettings = std::function<void(warbler::TapeEcho&)>;

inline void setFilterCorners(warbler::TapeEcho& e, double highPass, double lowPass)
{
    e.hpFrequency = highPass;
    e.lpFrequency = lowPass;
    e.hpLogFrequency = std::log(highPass);
    e.lpLogFrequency = std::log(lowPass);
}

// Every feature on: burn, SQUASH, full width, glide up three, memory, ping-pong, both filters, high repeats, synced.
inline void setEveryFeatureOn(warbler::TapeEcho& e, double delaySeconds)
{
    e.delayTarget = delaySeconds;
    e.synced = true;
    e.echoTarget = 0.9;
    e.mixTarget = 0.7;
    e.burnTarget = 1.0;
    e.squishMode = 3;
    e.widthTarget = 1.0;
    e.glideMode = 6;
    e.memoryTarget = 1.0;
    e.pingPongTarget = 1.0;
    setFilterCorners(e, 300.0, 5000.0);
}

// A mono bus: the processor never widens, narrows or ping-pongs it.
inline void makeMono(warbler::TapeEcho& e)
{
    e.widthTarget = 0.5;
    e.pingPongTarget = 0.0;
}
} // namespace dsptest
