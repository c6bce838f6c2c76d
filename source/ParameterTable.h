#pragma once

#include "ParameterIds.h"
#include "dsp/FilterCorners.h"

#include <array>
#include <cstddef>
#include <string_view>

// Everything the program knows about its nineteen parameters and its eight
// tempo-sync divisions, in one place. The processor's layout, the raw value
// pointers, the preset record's defaults and bounds, the legacy-state repair,
// the TIME control, the command-line tool and the LV2 units all read these
// tables, so retuning a parameter or adding a division is a change here.
// Plain C++ without JUCE, so tools without JUCE read it too.
namespace warbler
{
// ---- Sync divisions

// One note division of the `sync` choice. Its choice index is its place in
// `syncDivisions` plus one (index 0 is "FREE"); saved states and presets store
// that index, so divisions keep their place and a new one goes last. The TIME
// knob walks the divisions from shortest to longest: `rhythmicPosition` is a
// division's knob position.
struct SyncDivision
{
    const char* name;     // the choice text hosts show, e.g. "1/8 D"
    const char* longName; // what the TIME readout shows, e.g. "1/8 dotted"
    double quarters;      // length in quarter notes
    int rhythmicPosition; // 0 = shortest
};

inline constexpr const char* freeSyncChoiceName = "FREE";

inline constexpr std::array<SyncDivision, 8> syncDivisions { {
    { "1/32", "1/32", 0.125, 0 },
    { "1/16", "1/16", 0.25, 1 },
    { "1/8", "1/8", 0.5, 3 },
    { "1/8 D", "1/8 dotted", 0.75, 4 },
    { "1/4", "1/4", 1.0, 5 },
    { "1/4 D", "1/4 dotted", 1.5, 6 },
    { "1/2", "1/2", 2.0, 7 },
    { "1/16 D", "1/16 dotted", 0.375, 2 },
} };

inline constexpr int syncDivisionCount = (int)syncDivisions.size();
inline constexpr int firstSyncDivision = 1;
inline constexpr int lastSyncDivision = syncDivisionCount;

// The division of a sync choice index 1..syncDivisionCount.
constexpr const SyncDivision& syncDivision(int syncIndex)
{
    return syncDivisions[(std::size_t)(syncIndex - firstSyncDivision)];
}

constexpr int syncIndexOfDivision(std::string_view name)
{
    for (int index = firstSyncDivision; index <= lastSyncDivision; ++index)
        if (name == syncDivision(index).name)
            return index;
    throw "no such sync division"; // a compile error where evaluated at compile time
}

// The division remembered for TIME SYNC while sync is "FREE", until the user picks one.
inline constexpr int defaultRememberedSyncDivision = syncIndexOfDivision("1/4");

// Knob position 0..syncDivisionCount-1 -> sync choice index, derived from the positions.
inline constexpr std::array<int, syncDivisionCount> rhythmicOrder = []
{
    std::array<int, syncDivisionCount> order {};
    for (int index = firstSyncDivision; index <= lastSyncDivision; ++index)
        order[(std::size_t)syncDivision(index).rhythmicPosition] = index;
    return order;
}();

constexpr bool rhythmicPositionsArePermutation()
{
    std::array<bool, syncDivisionCount> taken {};
    for (const auto& division : syncDivisions)
    {
        if (division.rhythmicPosition < 0 || division.rhythmicPosition >= syncDivisionCount ||
            taken[(std::size_t)division.rhythmicPosition])
            return false;
        taken[(std::size_t)division.rhythmicPosition] = true;
    }
    return true;
}
static_assert(rhythmicPositionsArePermutation(), "each division needs its own knob position");

// ---- Parameters

enum class ParameterKind
{
    linear,       // float with a linear range and a step
    logFrequency, // float over start..end on a logarithmic scale, no step
    toggle,       // off/on
    choice,       // one of `choices`
};

enum class ParameterUnit
{
    none,
    milliseconds,
    percent,
    decibels,
    hertz,
};

inline constexpr std::size_t maxChoices = 1 + syncDivisions.size();

struct ParameterSpec
{
    const char* id;
    const char* name; // display name, exactly as hosts show it
    ParameterKind kind;
    float start;
    float end;
    float step;         // 0 for continuous
    float defaultValue; // plain: a value in range, 0/1, or a choice index
    ParameterUnit unit;
    std::array<const char*, maxChoices> choices {};
    int choiceCount = 0;
};

namespace parameterTableDetail
{
constexpr ParameterSpec linear(const char* id, const char* name, float start, float end, float step, float defaultValue,
                               ParameterUnit unit)
{
    return { id, name, ParameterKind::linear, start, end, step, defaultValue, unit };
}

constexpr ParameterSpec frequency(const char* id, const char* name, float defaultValue)
{
    return {
        id,   name,         ParameterKind::logFrequency, (float)lowestFilterFrequency, (float)highestFilterFrequency,
        0.0f, defaultValue, ParameterUnit::hertz
    };
}

constexpr ParameterSpec toggle(const char* id, const char* name)
{
    return { id, name, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, ParameterUnit::none };
}

constexpr ParameterSpec syncChoice(const char* id, const char* name)
{
    ParameterSpec entry { id,   name, ParameterKind::choice, 0.0f, (float)syncDivisionCount,
                          1.0f, 0.0f, ParameterUnit::none };
    entry.choices[0] = freeSyncChoiceName;
    for (int index = firstSyncDivision; index <= lastSyncDivision; ++index)
        entry.choices[(std::size_t)index] = syncDivision(index).name;
    entry.choiceCount = 1 + syncDivisionCount;
    return entry;
}

constexpr ParameterSpec squishChoice(const char* id, const char* name)
{
    ParameterSpec entry { id, name, ParameterKind::choice, 0.0f, 3.0f, 1.0f, 0.0f, ParameterUnit::none };
    entry.choices = { "OFF", "SOFT", "SQUISH", "SQUASH" };
    entry.choiceCount = 4;
    return entry;
}
} // namespace parameterTableDetail

// The nineteen parameters in layout order, the order in which hosts list them.
inline constexpr std::array<ParameterSpec, 19> parameterTable = []
{
    namespace p = parameterId;
    using namespace parameterTableDetail;
    using U = ParameterUnit;
    return std::array<ParameterSpec, 19> {
        linear(p::time, "TIME", 80.0f, 800.0f, 1.0f, 300.0f, U::milliseconds),
        linear(p::echo, "REPEATS", 0.0f, 100.0f, 0.1f, 50.0f, U::percent),
        linear(p::mix, "DRY/WET", 0.0f, 100.0f, 0.1f, 30.0f, U::percent),
        toggle(p::pingPong, "PING PONG"),
        linear(p::memory, "MEMORY", 0.0f, 100.0f, 0.1f, 0.0f, U::percent),
        linear(p::burn, "BURN", 0.0f, 100.0f, 0.1f, 0.0f, U::percent),
        syncChoice(p::sync, "SYNC"),
        toggle(p::glideDown, "GLIDE DOWN"),
        toggle(p::glideUp, "GLIDE UP"),
        toggle(p::glideDown2, "GLIDE DOWN TWO"),
        toggle(p::glideDown3, "GLIDE DOWN THREE"),
        toggle(p::glideUp2, "GLIDE UP TWO"),
        toggle(p::glideUp3, "GLIDE UP THREE"),
        linear(p::output, "OUTPUT", -24.0f, 6.0f, 0.1f, 0.0f, U::decibels),
        frequency(p::filterHp, "FILTER HIGH PASS", 20.0f),
        frequency(p::filterLp, "FILTER LOW PASS", 20000.0f),
        linear(p::width, "WIDTH", 0.0f, 100.0f, 0.1f, 50.0f, U::percent),
        squishChoice(p::squish, "SQUISH"),
        linear(p::jumpVol, "Jump Vol", 0.0f, 100.0f, 0.1f, 100.0f, U::percent),
    };
}();

inline constexpr std::size_t parameterCount = parameterTable.size();

// Place of a parameter in the table; an unknown ID does not compile where the
// place is needed at compile time.
constexpr std::size_t parameterIndex(std::string_view id)
{
    for (std::size_t i = 0; i < parameterCount; ++i)
        if (id == parameterTable[i].id)
            return i;
    throw "no such parameter";
}

constexpr const ParameterSpec& parameterSpec(std::string_view id)
{
    return parameterTable[parameterIndex(id)];
}

constexpr float parameterDefault(std::string_view id)
{
    return parameterSpec(id).defaultValue;
}

// The suffix the window and the tool show after a value ("" for none).
constexpr const char* unitText(ParameterUnit unit)
{
    switch (unit)
    {
    case ParameterUnit::milliseconds:
        return "ms";
    case ParameterUnit::percent:
        return "%";
    case ParameterUnit::decibels:
        return "dB";
    case ParameterUnit::hertz:
        return "Hz";
    case ParameterUnit::none:
        break;
    }
    return "";
}

// The unit's name in the LV2 units vocabulary ("" for none).
constexpr const char* lv2UnitName(ParameterUnit unit)
{
    switch (unit)
    {
    case ParameterUnit::milliseconds:
        return "ms";
    case ParameterUnit::percent:
        return "pc";
    case ParameterUnit::decibels:
        return "db";
    case ParameterUnit::hertz:
        return "hz";
    case ParameterUnit::none:
        break;
    }
    return "";
}

static_assert(parameterSpec(parameterId::sync).choiceCount == 1 + syncDivisionCount);
static_assert(parameterIndex(parameterId::jumpVol) == parameterCount - 1);
} // namespace warbler
