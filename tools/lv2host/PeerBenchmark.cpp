/*
 * Times two LV2 plug-ins on the same signal and prints what each costs per stereo frame.
 * benchmark() tries to pin the process to one core, opens both plug-ins through Lv2Render, then
 * feeds them the same block and reads the clock around the two runBlock() calls. Warm-up blocks
 * are run but dropped; the others go into totals for the mean and lists for the median. Opening
 * the plug-ins and generating the signal lie outside the timed spans.
 */
#include "PeerBenchmark.h"

#include "ExitCodes.h"
#include "Lv2Render.h"

#include "ParameterIds.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace lv2host
{
namespace
{
constexpr const char* newtlarkUri = "urn:oxbend:newtlark";
constexpr const char* peerUri = "http://calf.sourceforge.net/plugins/TapeSimulator";
constexpr const char* peerName = "Calf Tape Simulator";

// Keeps this process on the core it started on, so that both plug-ins run on
// the same one (start it under taskset to choose the core).
int pinToCurrentCore()
{
    // A result of -1 means that the core is unknown or the pinning failed; the benchmark still
    // runs and prints -1 as its cpu.
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Works on a copy because nth_element reorders it. An even count yields the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + (long)(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

// An option that needs a value but stands last matches no branch and is refused. Numbers outside
// the range are clamped instead, so `--rate 1000` becomes 8000.
bool parseBenchOptions(int argc, char** argv, BenchOptions& options)
{
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--defaults")
            options.everyFeature = false;
        else if (i + 1 < argc && option == "--rate")
            options.sampleRate = std::clamp(std::atof(argv[++i]), 8000.0, 384000.0);
        else if (i + 1 < argc && option == "--block")
            options.blockSize = std::clamp(std::atoi(argv[++i]), 1, 8192);
        else if (i + 1 < argc && option == "--seconds")
            options.seconds = std::clamp(std::atof(argv[++i]), 1.0, 3600.0);
        else
            return false;
    }
    return true;
}

int benchmark(const BenchOptions& options)
{
    const int cpu = pinToCurrentCore();

    RenderOptions newtlarkOptions;
    newtlarkOptions.pluginUri = newtlarkUri;
    newtlarkOptions.blockSize = options.blockSize;
    if (options.everyFeature)
        // The settings of the project's own benchmark: burn, SQUASH, full width, a glide, memory, ping-pong, both
        // filters, high repeats, synced 1/8.
        newtlarkOptions.settings = {
            { warbler::parameterId::burn, 100.0f },     { warbler::parameterId::squish, 3.0f },
            { warbler::parameterId::width, 100.0f },    { warbler::parameterId::glideUp3, 1.0f },
            { warbler::parameterId::memory, 100.0f },   { warbler::parameterId::pingPong, 1.0f },
            { warbler::parameterId::filterHp, 300.0f }, { warbler::parameterId::filterLp, 5000.0f },
            { warbler::parameterId::echo, 90.0f },      { warbler::parameterId::sync, 3.0f }
        };
    RenderOptions peerOptions;
    peerOptions.pluginUri = peerUri;
    peerOptions.blockSize = options.blockSize;

    // Each host has its own lilv world and buffers, so the two plug-ins share no state through
    // this code.
    Lv2Render newtlark(newtlarkOptions);
    Lv2Render peer(peerOptions);
    if (!newtlark.open(options.sampleRate))
    {
        std::cerr << "newtlark-lv2host: put the built Newtlark LV2 bundle on LV2_PATH" << std::endl;
        return exitFailure;
    }
    if (!peer.open(options.sampleRate))
    {
        std::cerr << "newtlark-lv2host: " << peerName << " (" << peerUri
                  << ") is not installed or not on LV2_PATH; on Debian it comes with the package calf-plugins"
                  << std::endl;
        return exitFailure;
    }
    // Possible only now, since setControl() needs an open plug-in. The peer takes its values
    // through control ports, Newtlark through messages in its first block, which falls into the
    // warm-up.
    for (const auto& [symbol, value] : { std::pair { "mechanical", 1.0f }, { "magnetical", 1.0f }, { "noise", 0.1f } })
        if (!peer.setControl(symbol, value))
        {
            std::cerr << "newtlark-lv2host: " << peerName << " has no control " << symbol << std::endl;
            return exitFailure;
        }

    // A steady programme signal: a low tone on the left, a higher one on the right. The first two seconds let the
    // repeats build up and are not measured.
    using Clock = std::chrono::steady_clock;
    const auto block = (uint32_t)options.blockSize;
    // Fractions of a block are cut off: at 48000 Hz and 512 frames, 2 seconds are 187.5 blocks, so
    // 187 are run.
    const auto warmUpBlocks = (long)(2.0 * options.sampleRate / options.blockSize);
    const auto measuredBlocks = (long)(options.seconds * options.sampleRate / options.blockSize);
    std::vector<double> newtlarkBlocks, peerBlocks;
    double newtlarkTotal = 0.0, peerTotal = 0.0;
    // Counts frames across all blocks without a reset, so the tones continue smoothly over block
    // borders.
    double phase = 0.0;
    for (long b = 0; b < warmUpBlocks + measuredBlocks; ++b)
    {
        for (uint32_t i = 0; i < block; ++i, phase += 1.0)
        {
            const auto left = 0.3f * (float)std::sin(2.0 * M_PI * 220.0 * phase / options.sampleRate);
            const auto right = 0.3f * (float)std::sin(2.0 * M_PI * 331.0 * phase / options.sampleRate);
            for (Lv2Render* plugin : { &newtlark, &peer })
            {
                plugin->input(0)[i] = left;
                plugin->input(1)[i] = right;
            }
        }
        const auto start = Clock::now();
        newtlark.runBlock(block);
        // One reading ends Newtlark's span and starts the peer's.
        const auto middle = Clock::now();
        peer.runBlock(block);
        const auto end = Clock::now();
        if (b < warmUpBlocks)
            continue;
        // Divided by the block length so that runs with different block sizes compare: 51200 ns
        // for 512 frames is 100 ns per frame.
        const double newtlarkNs = std::chrono::duration<double, std::nano>(middle - start).count() / block;
        const double peerNs = std::chrono::duration<double, std::nano>(end - middle).count() / block;
        newtlarkBlocks.push_back(newtlarkNs);
        peerBlocks.push_back(peerNs);
        newtlarkTotal += newtlarkNs;
        peerTotal += peerNs;
    }

    // The blocks are equally long, so the sum of their per-frame costs over their number is the
    // mean cost per frame.
    const double blocks = (double)measuredBlocks;
    std::printf("%.0f Hz, block %d, %.0f s of audio measured on cpu %d; Newtlark %s\n", options.sampleRate,
                options.blockSize, options.seconds, cpu, options.everyFeature ? "every feature on" : "defaults");
    std::printf("%-22s %10s %10s\n", "ns per stereo frame", "mean", "median");
    std::printf("%-22s %10.1f %10.1f\n", "Newtlark", newtlarkTotal / blocks, median(newtlarkBlocks));
    std::printf("%-22s %10.1f %10.1f\n", peerName, peerTotal / blocks, median(peerBlocks));
    // Above 1 means that Newtlark costs more. The second figure divides one median by the other;
    // it is not the median of per-block ratios.
    std::printf("%-22s %10.2f %10.2f\n", "ratio", newtlarkTotal / peerTotal,
                median(newtlarkBlocks) / median(peerBlocks));
    return exitOk;
}
} // namespace lv2host
