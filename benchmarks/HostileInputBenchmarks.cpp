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
// project opens (a host may be restoring many instances at once) or a window
// opens.
constexpr auto stateReadBound = std::chrono::milliseconds(20);
constexpr auto presetFileReadBound = std::chrono::milliseconds(100);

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
    const int maxChildren = std::min(limits.maxChildrenPerElement, limits.maxElements - 1);
    for (int children = 1; children < maxChildren; ++children)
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

// A chain of elements as deep as allowed, then as many empty children at its
// end as allowed, repeated while the element and size bounds leave room:
// JUCE's trees do work for every ancestor of each child they take.
std::string chainThenChildren(const hostilexml::DocumentKind& kind)
{
    const auto& limits = kind.limits;
    const int chain = limits.maxDepth - 2; // below the root, leaving the children one level
    int elements = limits.maxElements - 2; // the root and its first child are there already
    const size_t room = limits.maxBytes - kind.around("").size();
    std::string body;
    while (elements > chain)
    {
        elements -= chain;
        const int children = std::min(limits.maxChildrenPerElement, elements);
        elements -= children;
        auto piece = hostilexml::repeat("<c>", (size_t)chain) + hostilexml::repeat("<x/>", (size_t)children) +
                     hostilexml::repeat("</c>", (size_t)chain);
        if (body.size() + piece.size() > room)
            break;
        body += piece;
    }
    return kind.around(body);
}

std::string fullestValue(const hostilexml::DocumentKind& kind)
{
    return "\"" + hostilexml::repeat("&amp;", (size_t)kind.limits.maxReferencesPerValue) + "\"";
}

// A preset file of as many presets as the reader allows (four times what the
// program writes), in the form the program writes.
std::string largestPresetFile()
{
    warbler::PresetList presets;
    for (int i = 0; i < hostilexml::userPresetFile().limits.maxElements - 1; ++i)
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
        const bool isState = kind.root == "WARBLER";
        const auto restore = isState ? restoreState : readPresetFile;
        const auto bound = isState ? stateReadBound : presetFileReadBound;
        benchmark::RegisterBenchmark(("costliestReadable/" + kind.root + "/attributes").c_str(),
                                     [=](benchmark::State& state)
                                     { restore(state, bound, costliestReadable(kind, "\"\"")); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("costliestReadable/" + kind.root + "/references").c_str(),
                                     [=](benchmark::State& state)
                                     { restore(state, bound, costliestReadable(kind, fullestValue(kind))); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("costliestReadable/" + kind.root + "/chainThenChildren").c_str(),
                                     [=](benchmark::State& state) { restore(state, bound, chainThenChildren(kind)); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("largestPresetFile", [](benchmark::State& state)
                                 { readPresetFile(state, presetFileReadBound, largestPresetFile()); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
