#include "Render.h"

#include "AudioFile.h"
#include "Progress.h"
#include "RenderCommandLine.h"

#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace newtlark
{
namespace
{
// The automatic tail: render until the output has stayed below -90 dBFS for
// one second after the input's end, and never more than a minute of it.
constexpr float quietLevel = 3.16227766e-5f; // -90 dBFS
constexpr double quietSeconds = 1.0;
constexpr double longestAutomaticTailSeconds = 60.0;
// With MEMORY up, a ghost of what was recorded returns this long after it
// (the length of the engine's main tape line), even after a silent stretch.
constexpr double memoryGhostSeconds = 6.0;

constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 768000.0;

// Shared with the signal handler, which does no more than set it. renderFile polls it before a
// block, so an interrupt leaves by the normal path and the writer's destructor removes the
// temporary file.
std::atomic<bool> interrupted { false };

void onInterrupt(int)
{
    interrupted.store(true);
}

// A host transport that plays from the start, optionally with a tempo.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead(std::optional<double> tempo) : bpm(tempo) {}

    // The processor can ask for this during processBlock, so samplePosition has to be set before
    // that call. Without a tempo the BPM field stays unset.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(samplePosition);
        if (bpm)
            info.setBpm(*bpm);
        return info;
    }

    std::optional<double> bpm;
    juce::int64 samplePosition = 0;
};

void prepareForFile(WarblerProcessor& processor, int channels, double sampleRate, int blockSize)
{
    // The caller has already limited the count to 1 or 2. The layout is set before prepareToPlay
    // so that the processor prepares for the right number of channels.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

// Counts the quiet samples after the input's end; knows when the tail is over.
class TailWatch
{
public:
    // Keeps a pointer into the processor's parameters, so the processor must outlive this object.
    TailWatch(const WarblerProcessor& processor, double sampleRate)
        : memory(processor.parameters.getRawParameterValue(warbler::parameterId::memory)), rate(sampleRate)
    {
    }

    // Looks at `length` samples of `buffer` from `from` on; returns how many
    // of them to keep, which is fewer than `length` when the tail ends inside.
    int keep(const juce::AudioBuffer<float>& buffer, int from, int length)
    {
        // Read anew for each block, because automation can change the parameter during the render.
        // At 48000 Hz the run needed is 48000 samples, or 336000 with the ghost's 6 s added.
        const double window = quietSeconds + (memory->load() > 0.0f ? memoryGhostSeconds : 0.0);
        const auto needed = (juce::int64)std::llround(window * rate);
        // `length` is the end index in the buffer, and the result counts from the buffer's start.
        // A block wholly inside the input has `from` equal to `length` and leaves the count alone.
        for (int i = from; i < length; ++i)
        {
            bool loud = false;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                loud = loud || std::abs(buffer.getSample(channel, i)) >= quietLevel;
            // One loud channel restarts the count, which otherwise carries on across blocks.
            quietRun = loud ? 0 : quietRun + 1;
            if (quietRun >= needed)
            {
                finished = true;
                return i + 1;
            }
        }
        return length;
    }

    bool finished = false;

private:
    std::atomic<float>* memory;
    double rate;
    juce::int64 quietRun = 0;
};

std::optional<Failure> checkOutput(const juce::File& input, const juce::File& output, const RenderOptions& options,
                                   OutputFormat& format)
{
    if (output.isDirectory())
        return Failure { exitFailure, "cannot write " + output.getFullPathName() +
                                          ": it is a folder (use -o FOLDER to render into it)" };
    const auto fileFormat = fileFormatForName(output);
    if (!fileFormat)
        return Failure { exitUsage, "cannot write " + output.getFullPathName() + ": unsupported output format \"" +
                                        output.getFileExtension().trimCharactersAtStart(".") +
                                        "\" (use .wav, .aiff, .flac or .ogg)" };
    if (const auto mismatch = chooseOutputFormat(*fileFormat, options.format, format))
        return Failure { exitUsage, output.getFileName() + ": " + *mismatch };
    // Also catches rendering into the folder the input lies in, as renderIntoFolder keeps the file
    // name.
    if (output == input)
        return Failure { exitUsage, output.getFullPathName() + " is the input file; choose another output" };
    return std::nullopt;
}

// Renders one input into one output. Nothing is written unless the whole
// render succeeds.
std::optional<Failure> renderFile(const juce::File& input, const juce::File& output, const RenderOptions& options,
                                  bool devicesAllowed)
{
    OutputFormat format;
    if (auto failure = checkOutput(input, output, options, format))
        return failure;

    juce::String reason;
    const auto cannotRead = [&](const juce::String& why) {
        return Failure { exitFailure, "cannot read " + input.getFullPathName() + ": " + why };
    };
    auto reader = AudioFileReader::open(input, reason);
    if (reader == nullptr)
        return cannotRead(reason);

    const int channels = reader->channels();
    const double sampleRate = reader->sampleRate();
    const auto announcedSamples = reader->announcedLength();
    const auto holdsNoAudio = [&]
    { return cannotRead("it holds no audio (give --tail SECONDS to render that long anyway)"); };
    if (channels < 1 || channels > 2)
        return cannotRead("it has " + juce::String(channels) + " channels; only mono and stereo files can be rendered");
    if (!(sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate))
        return cannotRead("unsupported sample rate " + juce::String(sampleRate) + " Hz");
    if (announcedSamples == 0 && !options.tailSeconds)
        return holdsNoAudio();

    WarblerProcessor processor;
    if (options.preset)
        applyPresetToProcessor(processor, *options.preset);
    for (const auto& setting : options.settings)
        applySetting(processor, setting);
    const auto changes = scheduleAutomation(options.automation, sampleRate);

    auto writer = AudioFileWriter::create(output, format, channels, sampleRate, devicesAllowed, reason);
    if (writer == nullptr)
        return Failure { exitFailure, "cannot write " + output.getFullPathName() + ": " + reason };

    RenderPlayHead playHead(options.bpm);
    processor.setPlayHead(&playHead);
    prepareForFile(processor, channels, sampleRate, options.blockSize);

    // The input is read to the end of its data, whatever its header claims,
    // and the tail follows from there: a header announcing more (or nothing)
    // can neither stretch the render nor cut it short.
    const bool automaticTail = !options.tailSeconds;
    const auto tailSamples =
        (juce::int64)std::llround(options.tailSeconds.value_or(longestAutomaticTailSeconds) * sampleRate);
    std::optional<juce::int64> inputSamples; // known once the data has ended
    TailWatch tail(processor, sampleRate);
    ProgressBar progress(input.getFileName(), announcedSamples.value_or(0), sampleRate, !options.quiet);

    juce::AudioBuffer<float> buffer(channels, options.blockSize);
    juce::MidiBuffer midi;
    size_t nextChange = 0;
    juce::int64 position = 0;
    std::optional<Failure> failure;
    while (!tail.finished && (!inputSamples || position < *inputSamples + tailSamples))
    {
        if (interrupted.load())
        {
            failure = Failure { exitInterrupted, "interrupted; " + output.getFullPathName() + " was not written" };
            break;
        }
        // A change takes effect at the start of the block it falls in, and
        // blocks end where a change is due, so each lands on its own sample.
        while (nextChange < changes.size() && changes[nextChange].sample <= position)
            applySetting(processor, changes[nextChange++].setting);
        juce::int64 end = position + options.blockSize;
        if (inputSamples)
            end = std::min(end, *inputSamples + tailSamples);
        if (nextChange < changes.size())
            end = std::min(end, changes[nextChange].sample);

        const int length = (int)(end - position);
        buffer.setSize(channels, length, false, false, true);
        buffer.clear();
        int fromFile = 0;
        if (!inputSamples)
        {
            fromFile = reader->readNext(buffer, 0, length);
            if (fromFile < length)
                inputSamples = position + fromFile;
        }

        playHead.samplePosition = position;
        processor.processBlock(buffer, midi);

        // The block that meets the input's end may reach past the tail's end.
        const int usable =
            inputSamples ? (int)std::min<juce::int64>(length, *inputSamples + tailSamples - position) : length;
        // Only what comes after the input's end counts towards the quiet second.
        const int keep = automaticTail ? tail.keep(buffer, fromFile, usable) : usable;
        if (!writer->write(buffer, keep, reason))
        {
            failure = Failure { exitFailure, "cannot write " + output.getFullPathName() + ": " + reason };
            break;
        }
        position += keep;
        progress.update(position);
    }
    progress.finish(position);
    processor.releaseResources();
    processor.setPlayHead(nullptr);
    if (failure)
        return failure;
    if (inputSamples == 0 && !options.tailSeconds)
        return holdsNoAudio();

    if (announcedSamples && inputSamples && *inputSamples < *announcedSamples)
        printError("warning: " + input.getFileName() + " ends after " + juce::String(*inputSamples) + " of the " +
                   juce::String(*announcedSamples) +
                   " frames its header announces (cut short or damaged?); rendered the " + juce::String(*inputSamples) +
                   " it holds");
    if (automaticTail && !tail.finished)
        printError(input.getFileName() + ": the echoes were still above -90 dBFS " +
                   juce::String((int)longestAutomaticTailSeconds) +
                   " s after the input ended; the tail stops there (--tail SECONDS sets its length)");
    if (nextChange < changes.size())
        printError("warning: " + juce::String((int)(changes.size() - nextChange)) +
                   " automation point(s) lie after the end of the render and were not applied");

    if (!writer->commit(reason))
        return Failure { exitFailure, "cannot write " + output.getFullPathName() + ": " + reason };
    return std::nullopt;
}

int renderIntoFolder(const RenderOptions& options)
{
    const auto& folder = options.output;
    if (!folder.isDirectory())
    {
        printError("cannot write into " + folder.getFullPathName() + ": " +
                   (folder.exists() ? "not a folder" : "no such folder"));
        return exitFailure;
    }

    int rendered = 0;
    int failed = 0;
    int worstExit = exitOk;
    juce::String stoppedBecause;
    for (const auto& input : options.inputs)
    {
        // A device inside the folder was not named by the user: never written into.
        const auto failure = renderFile(input, folder.getChildFile(input.getFileName()), options, false);
        if (!failure)
        {
            ++rendered;
            continue;
        }
        ++failed;
        printError(failure->message);
        worstExit = std::max(worstExit, failure->exitCode);
        if (failure->exitCode == exitInterrupted)
            stoppedBecause = "interrupted";
        else if (options.strict)
            stoppedBecause = "stopped at the first error";
        if (stoppedBecause.isNotEmpty())
            break;
    }

    if (!options.quiet)
    {
        std::cout << "newtlark: rendered " << rendered << " of " << options.inputs.size() << " file"
                  << (options.inputs.size() == 1 ? "" : "s") << " into " << folder.getFullPathName();
        if (stoppedBecause.isNotEmpty())
            std::cout << " (" << stoppedBecause << ")";
        else if (failed > 0)
            std::cout << " (" << failed << " failed)";
        std::cout << std::endl;
    }
    return worstExit;
}
} // namespace

int runRender(const juce::StringArray& args)
{
    Failure failure;
    const auto options = parseRenderCommandLine(args, failure);
    if (!options)
    {
        printError(failure.message);
        return failure.exitCode;
    }

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    if (options->outputIsFolder)
        return renderIntoFolder(*options);

    if (const auto renderFailure = renderFile(options->inputs[0], options->output, *options, true))
    {
        printError(renderFailure->message);
        return renderFailure->exitCode;
    }
    return exitOk;
}
} // namespace newtlark
