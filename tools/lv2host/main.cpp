// newtlark-lv2host: a minimal LV2 host on lilv that renders a WAV file
// through an LV2 plug-in, setting its parameters the way a host does, with
// patch:Set messages on the plug-in's control atom port; it also compares two
// renders, lists a plug-in's parameters and measures Newtlark next to a peer.
#include "ExitCodes.h"
#include "Lv2Render.h"
#include "PeerBenchmark.h"
#include "RenderComparison.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
const char* const usage = R"(usage:
  newtlark-lv2host render PLUGIN_URI IN.wav OUT.wav [--set ID=VALUE]... [--block N]
  newtlark-lv2host compare A.wav B.wav TOLERANCE
  newtlark-lv2host params PLUGIN_URI
  newtlark-lv2host bench [--defaults] [--rate HZ] [--block N] [--seconds S]
PLUGIN_URI is looked up on LV2_PATH. ID is a parameter symbol; the parameter's
URI is PLUGIN_URI:ID.
bench runs Newtlark (every feature on, or --defaults) and Calf Tape Simulator
(mechanical 1, magnetical 1, noise 0.1) in one process on one core, block by
block in turn, and reports the cost of each per stereo frame and their ratio.
)";

int printUsage()
{
    std::cerr << usage;
    return lv2host::exitUsage;
}
} // namespace

int main(int argc, char** argv)
{
    lv2host::makeLv2PathAbsolute();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "render")
    {
        lv2host::RenderOptions options;
        if (!lv2host::parseRenderOptions(argc, argv, options))
            return printUsage();
        return lv2host::Lv2Render(options).run();
    }
    if (command == "bench")
    {
        lv2host::BenchOptions options;
        if (!lv2host::parseBenchOptions(argc, argv, options))
            return printUsage();
        return lv2host::benchmark(options);
    }
    if (command == "params" && argc == 3)
        return lv2host::listParameters(argv[2]);
    if (command == "compare" && argc == 5)
        return lv2host::compareFiles(argv[2], argv[3], std::atof(argv[4]));

    return printUsage();
}
