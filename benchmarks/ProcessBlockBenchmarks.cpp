// Cost of the audio callback per stereo frame, for the default settings and with every feature on.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct FixedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        return info;
    }
};

void setPlain(WarblerProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void setEveryFeatureOn(WarblerProcessor& p)
{
    setPlain(p, "burn", 100.0f);
    setPlain(p, "squish", 3.0f);
    setPlain(p, "width", 100.0f);
    setPlain(p, "glideUp3", 1.0f);
    setPlain(p, "memory", 100.0f);
    setPlain(p, "pingPong", 1.0f);
    setPlain(p, "filterHp", 300.0f);
    setPlain(p, "filterLp", 5000.0f);
    setPlain(p, "echo", 90.0f);
    setPlain(p, "sync", 3.0f); // 1/8
}

void processBlockPerFrame(benchmark::State& state, bool everyFeature)
{
    const double sampleRate = (double)state.range(0);
    FixedTempo tempo;
    auto processor = std::make_unique<WarblerProcessor>();
    processor->setPlayHead(&tempo);
    if (everyFeature)
        setEveryFeatureOn(*processor);
    processor->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    // A steady programme signal: a low tone on the left, a higher one on the right.
    std::vector<float> left(blockSize * 64), right(blockSize * 64);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3f * (float)std::sin(2.0 * 3.141592653589793 * 220.0 * (double)i / sampleRate);
        right[i] = 0.3f * (float)std::sin(2.0 * 3.141592653589793 * 331.0 * (double)i / sampleRate);
    }

    // Let the repeats build up before measuring.
    size_t position = 0;
    auto nextBlock = [&]
    {
        buffer.copyFrom(0, 0, left.data() + position, blockSize);
        buffer.copyFrom(1, 0, right.data() + position, blockSize);
        position = (position + blockSize) % left.size();
        processor->processBlock(buffer, midi);
    };
    for (int i = 0; i < (int)(2.0 * sampleRate / blockSize); ++i)
        nextBlock();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }

    const double frames = (double)state.iterations() * blockSize;
    state.SetItemsProcessed((int64_t)frames);
    // Shown with an SI prefix: "872n" is 872 ns per stereo frame.
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio rendered per second of processing time.
    state.counters["realtime_factor"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
}

void defaults(benchmark::State& state)
{
    processBlockPerFrame(state, false);
}

void everyFeatureOn(benchmark::State& state)
{
    processBlockPerFrame(state, true);
}
} // namespace

BENCHMARK(defaults)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
BENCHMARK(everyFeatureOn)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// The parameter tree runs a message-thread timer, so JUCE is initialised once for the whole run.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
