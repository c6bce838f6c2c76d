#pragma once

// The IDs of the plug-in's nineteen parameters. Hosts store automation and
// projects by them, and saved states and preset files name values by them:
// once shipped, an ID never changes. Every place that names a parameter uses
// these constants, so a typing slip fails to compile instead of finding no
// parameter. Plain C strings, so the LV2 host (which has no JUCE) reads the
// same IDs. ParameterTable.h gives each its name, range, default and unit.
namespace warbler::parameterId
{
inline constexpr const char* time = "time";
inline constexpr const char* echo = "echo";
inline constexpr const char* mix = "mix";
inline constexpr const char* pingPong = "pingPong";
inline constexpr const char* memory = "memory";
inline constexpr const char* burn = "burn";
inline constexpr const char* sync = "sync";
inline constexpr const char* glideDown = "glideDown";
inline constexpr const char* glideUp = "glideUp";
inline constexpr const char* glideDown2 = "glideDown2";
inline constexpr const char* glideDown3 = "glideDown3";
inline constexpr const char* glideUp2 = "glideUp2";
inline constexpr const char* glideUp3 = "glideUp3";
inline constexpr const char* output = "output";
inline constexpr const char* filterHp = "filterHp";
inline constexpr const char* filterLp = "filterLp";
inline constexpr const char* width = "width";
inline constexpr const char* squish = "squish";
inline constexpr const char* jumpVol = "jumpVol";
} // namespace warbler::parameterId
