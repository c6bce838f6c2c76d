// newtlark: the plug-in's processor on the command line.
#include "Render.h"
#include "ToolSupport.h"

#include "PluginProcessor.h"
#include "editor/EditorSnapshot.h"
#include "presets/PresetList.h"
#include "presets/UserPresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usage = R"(usage:
  newtlark render IN.wav OUT.wav [--preset NAME] [--set ID=VALUE]... [--bpm BPM] [--block N] [--tail SECONDS]
  newtlark params
  newtlark presets
  newtlark snapshot OUT.png [--preset NAME] [--set ID=VALUE]...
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
// The preset menu's entries: factory presets, then the user's own.
int printPresets()
{
    const auto presets = warbler::makePresetList(warbler::readUserPresets(warbler::defaultUserPresetFile()));
    for (const auto& preset : presets)
        std::cout << warbler::presetEntryText(preset) << "\n";
    return newtlark::exitOk;
}

// Writes the editor window as a 760 x 760 PNG, after the given preset and
// settings (applied in the order given).
int writeSnapshot(const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        newtlark::printError("snapshot needs OUT.png");
        return newtlark::exitUsage;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);

    WarblerProcessor processor;
    for (int i = 1; i < args.size(); ++i)
    {
        const bool isPreset = args[i] == "--preset";
        if ((!isPreset && args[i] != "--set") || i + 1 >= args.size())
        {
            newtlark::printError("snapshot takes --preset NAME and --set ID=VALUE options, got \"" + args[i] + "\"");
            return newtlark::exitUsage;
        }
        const auto& value = args[++i];
        const auto error =
            isPreset ? newtlark::applyNamedPreset(processor, value) : newtlark::applyParameterSetting(processor, value);
        if (error)
        {
            newtlark::printError(*error);
            return newtlark::exitUsage;
        }
    }

    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    if (!warbler::writeEditorSnapshot(processor, temporary.getFile()) || !temporary.overwriteTargetFileWithTemporary())
    {
        newtlark::printError("cannot write " + target.getFullPathName());
        return newtlark::exitFailure;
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
    if (command == "presets")
        return printPresets();
    if (command == "snapshot")
        return writeSnapshot(args);

    newtlark::printError("unknown command \"" + command + "\"");
    std::cerr << usage;
    return newtlark::exitUsage;
}
