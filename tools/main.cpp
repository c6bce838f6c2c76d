// newtlark: the plug-in's processor on the command line.
#include "Automation.h"
#include "EditorSnapshot.h"
#include "ParameterValues.h"
#include "PresetNames.h"
#include "Render.h"
#include "ToolSupport.h"

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Goes to stdout with exit code 0 when help is asked for, and to stderr with exit code 2 when
// there are no arguments at all.
const char* const usage = R"(usage:
  newtlark render IN OUT [options]          render one file
  newtlark render IN... -o FOLDER [options] render each input into FOLDER under its own name
  newtlark params                           list the parameters and their values
  newtlark presets                          list the factory and user presets
  newtlark snapshot OUT.png [--preset NAME] [--set ID=VALUE]...
  newtlark --version                        print the version

render options:
  --preset NAME            a preset by name, name without number, or number
  --set ID=VALUE           a parameter's value (see `newtlark params`)
  --automate ID=T:V[,T:V]  change a parameter at T seconds into the render
  --bpm BPM                host tempo, 20 to 999 (default 120)
  --tail SECONDS           render this long after the input (default: until quiet)
  --format float|24|16     sample format (default float; 24 for FLAC)
  --block N                block size in samples (default 512)
  --strict                 with -o, stop at the first file that fails
  --quiet                  no progress bar and no summary
Exit codes: 0 done, 1 a file could not be read or written, 2 bad command line.
)";

// The table is printed from a processor, so one is built here just for that.
int printParameters()
{
    WarblerProcessor processor;
    newtlark::printParameterTable(processor, std::cout);
    return newtlark::exitOk;
}

int printPresets()
{
    newtlark::printPresetTable(newtlark::loadPresetList(), std::cout);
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
    // A relative path counts from the current directory; an absolute one is taken as it is.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);

    WarblerProcessor processor;
    // Each round takes an option and its value, with the second step of `i` made where the value
    // is read. Options are applied as they are read, so a later one can override an earlier one.
    for (int i = 1; i < args.size(); ++i)
    {
        const bool isPreset = args[i] == "--preset";
        // Refuses an unknown option as well as a known one that stands last, without its value.
        if ((!isPreset && args[i] != "--set") || i + 1 >= args.size())
        {
            newtlark::printError("snapshot takes --preset NAME and --set ID=VALUE options, got \"" + args[i] + "\"");
            return newtlark::exitUsage;
        }
        const auto& value = args[++i];
        juce::String error;
        if (isPreset)
        {
            const auto preset = newtlark::findNamedPreset(value, error);
            if (preset)
                newtlark::applyPresetToProcessor(processor, *preset);
        }
        else if (const auto setting = newtlark::parseSetting(processor, value, error))
        {
            newtlark::applySetting(processor, *setting);
        }
        // One test serves both branches: a preset or setting that was not found leaves its message
        // in `error`. Nothing has been written at this point, so a bad option leaves an existing
        // picture alone.
        if (error.isNotEmpty())
        {
            newtlark::printError(error);
            return newtlark::exitUsage;
        }
    }

    // The picture is first written to a hidden file beside the target and then put in its place,
    // so a failed write does not destroy an older picture. The temporary file is deleted when this
    // object goes.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    // The order matters: the target is replaced only after the snapshot was written.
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
    // Sets up JUCE's message manager, which the processor and the editor window rely on. Declared
    // first so that it outlives whatever the commands below create.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    // Skips the program name and reads the bytes as UTF-8, so that file and preset names with
    // accents arrive intact.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    if (args.isEmpty())
    {
        std::cerr << usage;
        return newtlark::exitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return newtlark::exitOk;
    }
    if (args[0] == "--version")
    {
        if (args.size() > 1)
        {
            newtlark::printError("--version takes no arguments, got \"" + args[1] + "\"");
            return newtlark::exitUsage;
        }
        std::cout << "newtlark " << JucePlugin_VersionString << "\n";
        return newtlark::exitOk;
    }

    // A copy, because the next line removes the element; from there on `args` holds only the
    // command's own arguments.
    const auto command = args[0];
    args.remove(0);

    // Help wins over the command wherever it stands, before the other arguments are checked:
    // `render a.wav --help` renders nothing.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::cout << usage;
        return newtlark::exitOk;
    }
    if (command == "render")
        return newtlark::runRender(args);
    // Refuses surplus arguments instead of ignoring them, so that a mistyped command line does not
    // pass as a success.
    if ((command == "params" || command == "presets") && !args.isEmpty())
    {
        newtlark::printError(command + " takes no arguments, got \"" + args[0] + "\"");
        return newtlark::exitUsage;
    }
    if (command == "params")
        return printParameters();
    if (command == "presets")
        return printPresets();
    if (command == "snapshot")
        return writeSnapshot(args);

    // Reached only when no command matched, since each branch above returns.
    newtlark::printError("unknown command \"" + command +
                         "\" (commands: render, params, presets, snapshot; --help shows how to use them)");
    return newtlark::exitUsage;
}
