// Cost of the audio callback per stereo frame, for the default settings and with every feature on.
#include "PluginProcessor.h"
#include "processor/ProcessorTestHelpers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void processBlockPerFrame(benchmark::State& state, bool everyFeature)
{
    const double sampleRate = (double)state.range(0);
    dsptest::TempoPlayHead tempo;
    tempo.bpm = 120.0;
    auto processor = std::make_unique<WarblerProcessor>();
    processor->setPlayHead(&tempo);
    if (everyFeature)
        dsptest::setEveryFeatureOn(*processor);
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
    benchmark::AddCustomContext("newtlark_build_type", NEWTLARK_BUILD_TYPE);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
