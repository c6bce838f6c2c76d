// How long a host waits on a hostile saved state or a window on a hostile user
// preset file: every case of the hostile table, and the costliest documents
// the bounds still let through. A load slower than its bound is reported as an
// error, so a run shows at once whether every hostile input is refused in
// time and whether the bounds keep every readable document affordable.
#include "PluginProcessor.h"
#include "presets/UserPresetFile.h"
#include "support/HostileXml.h"
#include "support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace
{
// Refusing a hostile text must not hold up a host's thread or the window.
constexpr auto refusalBound = std::chrono::milliseconds(50);
// Reading the costliest document the bounds allow: a pause once, when a
// project or a window opens.
constexpr auto readBound = std::chrono::milliseconds(250);

// Runs `load` once per iteration and fails the benchmark when one took
// longer than the bound.
void timeLoads(benchmark::State& state, std::chrono::milliseconds bound, const std::function<void()>& load)
{
    std::chrono::steady_clock::duration slowest {};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        load();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    }
    const double slowestMs = std::chrono::duration<double, std::milli>(slowest).count();
    state.counters["slowest_ms"] = slowestMs;
    if (slowest > bound)
        state.SkipWithError(("a load took " + std::to_string(slowestMs) + " ms, longer than the bound").c_str());
}

void restoreState(benchmark::State& state, std::chrono::milliseconds bound, const std::string& xml)
{
    const auto block = hostilexml::stateBlock(xml);
    WarblerProcessor processor;
    timeLoads(state, bound, [&] { processor.setStateInformation(block.getData(), (int)block.getSize()); });
}

void readPresetFile(benchmark::State& state, std::chrono::milliseconds bound, const std::string& text)
{
    const auto folder = makePrivateTestFolder("newtlark-hostile-benchmark");
    const auto file = folder.getChildFile("UserPresets.xml");
    file.replaceWithData(text.data(), text.size());
    state.counters["bytes"] = (double)text.size();
    timeLoads(state, bound, [&] { benchmark::DoNotOptimize(warbler::readUserPresets(file)); });
    folder.deleteRecursively();
}

// The costliest documents the bounds still let through: children of as many
// attributes as allowed (of every name allowed, each with `value`), as many
// as the child and size bounds leave room for.
std::string costliestReadable(const hostilexml::DocumentKind& kind, const std::string& value)
{
    const auto& limits = kind.limits;
    const size_t room = limits.maxBytes - kind.around("").size();
    std::string body;
    size_t name = 0;
    for (int children = 1; children < limits.maxChildrenPerElement; ++children)
    {
        std::string child = "<x";
        for (int a = 0; a < limits.maxAttributesPerElement; ++a, ++name)
        {
            const auto attribute = " n" + std::to_string(name % (size_t)(limits.maxDistinctNames - 8)) + "=" + value;
            if (body.size() + child.size() + attribute.size() + 2 > room)
                break;
            child += attribute;
        }
        if (body.size() + child.size() + 2 > room)
            break;
        body += child + "/>";
    }
    return kind.around(body);
}

std::string fullestValue(const hostilexml::DocumentKind& kind)
{
    return "\"" + hostilexml::repeat("&amp;", (size_t)kind.limits.maxReferencesPerValue) + "\"";
}

// A preset file of as many presets as allowed, as the program writes it.
std::string largestPresetFile()
{
    warbler::PresetList presets;
    for (int i = 0; i < hostilexml::userPresetFile().limits.maxChildrenPerElement; ++i)
    {
        warbler::Preset preset;
        preset.name = "USER " + juce::String(i + 1) + " & \"friends\"";
        presets.add(preset);
    }
    return warbler::userPresetFileText(presets).toStdString();
}

const bool registered = []
{
    for (const auto& c : hostilexml::cases(hostilexml::savedState()))
        benchmark::RegisterBenchmark(("hostileState/" + c.label).c_str(), restoreState, refusalBound, c.text)
            ->Unit(benchmark::kMicrosecond);
    for (const auto& c : hostilexml::cases(hostilexml::userPresetFile()))
        benchmark::RegisterBenchmark(("hostilePresetFile/" + c.label).c_str(), readPresetFile, refusalBound, c.text)
            ->Unit(benchmark::kMicrosecond);
    // Made when run: they need JUCE's own statics in place.
    for (const auto& kind : { hostilexml::savedState(), hostilexml::userPresetFile() })
    {
        const auto restore = kind.root == "WARBLER" ? restoreState : readPresetFile;
        benchmark::RegisterBenchmark(("costliestReadable/" + kind.root + "/attributes").c_str(),
                                     [=](benchmark::State& state)
                                     { restore(state, readBound, costliestReadable(kind, "\"\"")); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("costliestReadable/" + kind.root + "/references").c_str(),
                                     [=](benchmark::State& state)
                                     { restore(state, readBound, costliestReadable(kind, fullestValue(kind))); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("largestPresetFile",
                                 [](benchmark::State& state) { readPresetFile(state, readBound, largestPresetFile()); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
