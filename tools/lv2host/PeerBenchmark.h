#pragma once

namespace lv2host
{
struct BenchOptions
{
    bool everyFeature = true;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
};

// `bench [--defaults] [--rate HZ] [--block N] [--seconds S]`; false when the arguments do not have that form.
bool parseBenchOptions(int argc, char** argv, BenchOptions& options);

// The cost of Newtlark next to a tape peer from the same archive, measured
// in one process on one core, block by block in turn so that both see the
// same machine load; prints the cost of each per stereo frame and their ratio.
int benchmark(const BenchOptions& options);
} // namespace lv2host
