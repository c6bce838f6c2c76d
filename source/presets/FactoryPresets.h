#pragma once

#include <array>
#include <cstdint>

namespace warbler
{
// Number of parameter values a preset stores in its `values` array: time, echo,
// mix, pingPong, memory, burn, sync, glideDown, glideUp, glideDown2,
// glideDown3, glideUp2, glideUp3, output (plain values, switches as 0 or 1,
// sync as its choice index).
inline constexpr int numPresetValues = 14;

// One row of the built-in preset table. There is no jumpVol field: factory
// presets always recall it at 100.
struct FactoryPreset
{
    const char* name; // "01 ..." to "37 ...", UTF-8
    float values[numPresetValues];
    std::int32_t lastSyncDivision; // 1..8
    float filterHp;                // hertz
    float filterLp;                // hertz
    float width;                   // percent
    std::int32_t squish;           // choice index 0..3
};

inline constexpr int numFactoryPresets = 37;

// The presets shipped with the plug-in, in menu order. Never changed at run time.
extern const std::array<FactoryPreset, numFactoryPresets> factoryPresets;
} // namespace warbler
