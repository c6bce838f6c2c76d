/*
 * Turns the words after "render" into a checked RenderOptions, or into a Failure with the usage
 * exit code. One pass over the arguments separates options from plain words, and an option takes
 * its value through a cursor shared with that pass. The plain words become input and output files
 * only after the pass, because -o may stand anywhere among them and changes their meaning. A
 * helper that fails writes its message into one shared error text and returns false or nothing,
 * which ends the parse at the first problem.
 */
#include "RenderCommandLine.h"

#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <cmath>

namespace newtlark
{
namespace
{
constexpr double minBpm = 20.0;
constexpr double maxBpm = 999.0;
constexpr int maxBlockSize = 65536;
constexpr double maxTailSeconds = 3600.0;

// Text for the unknown-option message, kept by hand beside readOption(): a new option has to be
// added in both places. The aliases -q and --output are accepted without being listed.
const char* const optionList = "--preset, --set, --automate, --bpm, --block, --tail, --format, -o, --quiet, --strict";

struct Range
{
    double low;
    double high;
};

// An empty value counts as outside, so number() can report unreadable text and a number out of
// bounds with one message. NaN fails both comparisons and is refused too.
bool inRange(std::optional<double> value, Range range)
{
    return value && *value >= range.low && *value <= range.high;
}

class Parser
{
public:
    explicit Parser(const juce::StringArray& arguments) : args(arguments) {}

    std::optional<RenderOptions> parse(Failure& failure)
    {
        juce::StringArray words;
        // The cursor is a member because value() moves it past an argument it consumes. In "--bpm
        // 120 in.wav" the option is read at 0, value() moves to 1, and the loop goes on at 2 with
        // the file name.
        for (index = 0; index < args.size(); ++index)
        {
            auto argument = args[index];
            if (!isOption(argument))
            {
                words.add(argument);
                continue;
            }
            // "--tail=3" reads as "--tail 3".
            std::optional<juce::String> attached;
            // The split is at the first "=", so "--set=ID=3" becomes "--set" with "ID=3". A
            // single-dash option is not split: "-o=dir" reaches readOption() whole and is reported
            // as unknown.
            if (argument.startsWith("--") && argument.containsChar('='))
            {
                // Taken before the next line shortens the argument. "--tail=" attaches an empty
                // string, which still counts as a value and keeps value() from taking the next
                // argument.
                attached = argument.fromFirstOccurrenceOf("=", false, false);
                argument = argument.upToFirstOccurrenceOf("=", false, false);
            }
            if (!readOption(argument, attached))
            {
                failure = { exitUsage, error };
                return std::nullopt;
            }
        }
        if (!placeFiles(words))
        {
            failure = { exitUsage, error };
            return std::nullopt;
        }
        return options;
    }

private:
    static bool isOption(const juce::String& argument)
    {
        // A lone "-" and whatever parseNumber() accepts count as plain words, so a leading minus
        // alone does not make an option.
        return argument.startsWithChar('-') && argument.length() > 1 && !parseNumber(argument);
    }

    // The option's value: attached with "=", else the next argument.
    std::optional<juce::String> value(const juce::String& option, std::optional<juce::String> attached,
                                      const juce::String& expected)
    {
        if (attached)
            return attached;
        if (index + 1 >= args.size())
        {
            error = option + " needs a value: " + expected;
            return std::nullopt;
        }
        // The next argument is consumed whatever it looks like, so "--preset --quiet" looks for a
        // preset named "--quiet".
        return args[++index];
    }

    bool number(const juce::String& option, std::optional<juce::String> attached, Range range, const juce::String& what,
                double& result)
    {
        // Built once for both messages, the missing value and the refused one. `result` is written
        // only after the check passes.
        const auto expected = what + " from " + formatNumber(range.low) + " to " + formatNumber(range.high);
        const auto text = value(option, attached, expected);
        if (!text)
            return false;
        const auto parsed = parseNumber(*text);
        if (!inRange(parsed, range))
        {
            error = option + " takes " + expected + ", got \"" + *text + "\"";
            return false;
        }
        result = *parsed;
        return true;
    }

    bool readOption(const juce::String& option, std::optional<juce::String> attached)
    {
        const bool isFlag = option == "--quiet" || option == "-q" || option == "--strict";
        // Without this, "--quiet=no" would switch quiet on.
        if (isFlag && attached)
        {
            error = option + " takes no value, got \"" + *attached + "\"";
            return false;
        }
        if (option == "--quiet" || option == "-q")
            return options.quiet = true;
        if (option == "--strict")
            return options.strict = true;

        if (option == "--preset")
        {
            const auto name = value(option, attached, "a preset name or number (`newtlark presets` lists them)");
            if (!name)
                return false;
            // A repeated --preset replaces the earlier one, whereas --set and --automate add up in
            // command-line order.
            options.preset = findNamedPreset(*name, error);
            return options.preset.has_value();
        }
        if (option == "--set")
        {
            const auto text = value(option, attached, "ID=VALUE (`newtlark params` lists them)");
            if (!text)
                return false;
            const auto setting = parseSetting(scratch, *text, error);
            if (setting)
                options.settings.push_back(*setting);
            return setting.has_value();
        }
        if (option == "--automate")
        {
            const auto text = value(option, attached, "ID=SECONDS:VALUE[,SECONDS:VALUE...]");
            if (!text)
                return false;
            const auto points = parseAutomation(scratch, *text, error);
            if (points)
                options.automation.insert(options.automation.end(), points->begin(), points->end());
            return points.has_value();
        }
        if (option == "--bpm")
        {
            double bpm = 0.0;
            if (!number(option, attached, { minBpm, maxBpm }, "a tempo in BPM", bpm))
                return false;
            options.bpm = bpm;
            return true;
        }
        if (option == "--block")
        {
            double block = 0.0;
            if (!number(option, attached, { 1.0, (double)maxBlockSize }, "a whole number of samples", block))
                return false;
            // number() works in doubles, so 512.5 passes the range check and is stopped here.
            // After it the cast to int is exact.
            if (!juce::exactlyEqual(std::floor(block), block))
            {
                error = option + " takes a whole number of samples from 1 to " + juce::String(maxBlockSize) +
                        ", got \"" + formatNumber(block) + "\"";
                return false;
            }
            options.blockSize = (int)block;
            return true;
        }
        if (option == "--tail")
        {
            double tail = 0.0;
            if (!number(option, attached, { 0.0, maxTailSeconds }, "seconds", tail))
                return false;
            // Zero is kept as a request for no tail; leaving the optional empty means something
            // else, rendering until the echoes have died away.
            options.tailSeconds = tail;
            return true;
        }
        if (option == "--format")
        {
            const auto text = value(option, attached, "float, 24 or 16");
            if (!text)
                return false;
            const auto name = text->trim().toLowerCase();
            if (name == "float")
                options.format = SampleFormat::float32;
            else if (name == "24")
                options.format = SampleFormat::pcm24;
            else if (name == "16")
                options.format = SampleFormat::pcm16;
            else
            {
                error = option + " takes float, 24 or 16, got \"" + *text + "\"";
                return false;
            }
            return true;
        }
        if (option == "-o" || option == "--output")
        {
            const auto folder = value(option, attached, "the folder to render into");
            if (!folder)
                return false;
            // A relative folder is resolved against the current directory, an absolute one is
            // taken as it is. Setting the flag makes placeFiles() read every plain word as an
            // input.
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(*folder);
            options.outputIsFolder = true;
            return true;
        }

        error = "unknown option " + option + " (render takes " + optionList + ")";
        return false;
    }

    bool placeFiles(const juce::StringArray& words)
    {
        const auto file = [](const juce::String& name)
        { return juce::File::getCurrentWorkingDirectory().getChildFile(name); };

        if (options.outputIsFolder)
        {
            if (words.isEmpty())
            {
                error = "render -o FOLDER needs at least one input file";
                return false;
            }
            for (const auto& word : words)
                options.inputs.add(file(word));
            // Inputs are compared by file name alone, so "a/x.wav" and "b/x.wav" count as a clash
            // while "x.wav" and "x.aiff" do not. Each input is compared with those before it,
            // which meets each pair once.
            for (int i = 0; i < options.inputs.size(); ++i)
                for (int j = 0; j < i; ++j)
                    if (options.inputs[i].getFileName() == options.inputs[j].getFileName())
                    {
                        error = "two inputs are named \"" + options.inputs[i].getFileName() +
                                "\", so their renders would overwrite each other in " +
                                options.output.getFullPathName();
                        return false;
                    }
            return true;
        }

        if (words.size() < 2)
        {
            error = words.isEmpty() ? "render needs IN and OUT (or IN... -o FOLDER)"
                                    : "render needs OUT after \"" + words[0] + "\" (or -o FOLDER)";
            return false;
        }
        if (words.size() > 2)
        {
            error =
                "unexpected \"" + words[2] + "\": render takes one IN and one OUT (use -o FOLDER for several inputs)";
            return false;
        }
        options.inputs.add(file(words[0]));
        options.output = file(words[1]);
        return true;
    }

    // Held by reference: the caller's array has to outlive the parser.
    const juce::StringArray& args;
    int index = 0;
    RenderOptions options;
    juce::String error;
    // Parameters are looked up on a processor of their own: each render gets
    // a fresh one.
    WarblerProcessor scratch;
};
} // namespace

std::optional<RenderOptions> parseRenderCommandLine(const juce::StringArray& args, Failure& failure)
{
    return Parser(args).parse(failure);
}
} // namespace newtlark
