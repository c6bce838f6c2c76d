// newtlark: the plug-in's processor on the command line.
#include "Render.h"
#include "ToolSupport.h"

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usage = R"(usage:
  newtlark render IN.wav OUT.wav [--set ID=VALUE]... [--bpm BPM] [--block N] [--tail SECONDS]
  newtlark params
)";

int printParameters()
{
    WarblerProcessor processor;
    for (auto* hostParameter : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(hostParameter);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        const auto step = range.interval > 0.0f ? juce::String(range.interval) : juce::String("continuous");
        std::cout << parameter->getParameterID() << "\t\"" << parameter->getName(64) << "\"\t" << range.start << " .. "
                  << range.end << "\tstep " << step << "\tdefault "
                  << parameter->convertFrom0to1(parameter->getDefaultValue()) << "\n";
    }
    return newtlark::exitOk;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return args.isEmpty() ? newtlark::exitUsage : newtlark::exitOk;
    }

    const auto command = args[0];
    args.remove(0);

    if (command == "render")
        return newtlark::runRender(args);
    if (command == "params")
        return printParameters();

    newtlark::printError("unknown command \"" + command + "\"");
    std::cerr << usage;
    return newtlark::exitUsage;
}
