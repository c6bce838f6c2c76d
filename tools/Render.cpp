#include "Render.h"

#include "PluginProcessor.h"
#include "ToolSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace newtlark
{
namespace
{
constexpr int defaultBlockSize = 512;
constexpr double progressThresholdSeconds = 5.0;

struct RenderOptions
{
    juce::File input;
    juce::File output;
    juce::String presetName;
    juce::StringArray settings;
    std::optional<double> bpm;
    int blockSize = defaultBlockSize;
    double tailSeconds = 0.0;
};

// A host transport that plays from the start, optionally with a tempo.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead(std::optional<double> tempo) : bpm(tempo) {}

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

// Parses the options after the two file names; prints and returns false on error.
bool parseRenderOptions(const juce::StringArray& args, RenderOptions& options)
{
    if (args.size() < 2)
    {
        printError("render needs IN.wav and OUT.wav");
        return false;
    }
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (i + 1 >= args.size())
        {
            printError(option + " needs a value");
            return false;
        }
        const auto value = args[++i];

        if (option == "--preset")
        {
            options.presetName = value;
        }
        else if (option == "--set")
        {
            options.settings.add(value);
        }
        else if (option == "--bpm")
        {
            const auto bpm = parseNumber(value);
            if (!bpm || *bpm <= 0.0)
            {
                printError("--bpm needs a positive number, got \"" + value + "\"");
                return false;
            }
            options.bpm = bpm;
        }
        else if (option == "--block")
        {
            const auto block = parseNumber(value);
            if (!block || *block < 1.0 || *block > 65536.0 || std::floor(*block) < *block)
            {
                printError("--block needs a whole number from 1 to 65536, got \"" + value + "\"");
                return false;
            }
            options.blockSize = (int)*block;
        }
        else if (option == "--tail")
        {
            const auto tail = parseNumber(value);
            if (!tail || *tail < 0.0 || *tail > 3600.0)
            {
                printError("--tail needs seconds from 0 to 3600, got \"" + value + "\"");
                return false;
            }
            options.tailSeconds = *tail;
        }
        else
        {
            printError("unknown option " + option);
            return false;
        }
    }
    return true;
}

class ProgressBar
{
public:
    ProgressBar(juce::int64 totalSamples, double sampleRate)
        : total(totalSamples),
          enabled(isatty(STDERR_FILENO) != 0 && totalSamples > progressThresholdSeconds * sampleRate)
    {
    }

    void show(juce::int64 done)
    {
        if (!enabled)
            return;
        const int percent = (int)(100 * done / std::max<juce::int64>(total, 1));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::cerr << "\rrendering [" << std::string((size_t)filled, '#') << std::string((size_t)(width - filled), ' ')
                  << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (enabled)
            std::cerr << std::endl;
    }

private:
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

void prepareForFile(WarblerProcessor& processor, int channels, double sampleRate, int blockSize)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}
} // namespace

int runRender(const juce::StringArray& args)
{
    RenderOptions options;
    if (!parseRenderOptions(args, options))
        return exitUsage;

    // Parameters are checked before any file is touched, so a typo never
    // leaves a half-done render behind.
    WarblerProcessor processor;
    // The preset first, so single --set options can override what it wrote.
    if (options.presetName.isNotEmpty())
        if (const auto error = applyNamedPreset(processor, options.presetName))
        {
            printError(*error);
            return exitUsage;
        }
    for (const auto& setting : options.settings)
        if (const auto error = applyParameterSetting(processor, setting))
        {
            printError(*error);
            return exitUsage;
        }

    if (!options.input.existsAsFile())
    {
        printError("cannot read " + options.input.getFullPathName() + ": no such file");
        return exitFailure;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    if (reader == nullptr)
    {
        printError("cannot read " + options.input.getFullPathName() + ": not a readable audio file");
        return exitFailure;
    }
    const int channels = (int)reader->numChannels;
    const double sampleRate = reader->sampleRate;
    if (channels < 1 || channels > 2)
    {
        printError("cannot render " + options.input.getFullPathName() + ": only mono or stereo files are supported");
        return exitFailure;
    }
    if (!(sampleRate >= 1000.0 && sampleRate <= 1.0e6))
    {
        printError("cannot render " + options.input.getFullPathName() + ": unsupported sample rate");
        return exitFailure;
    }

    const juce::int64 inputSamples = reader->lengthInSamples;
    const auto tailSamples = (juce::int64)std::llround(options.tailSeconds * sampleRate);
    const juce::int64 totalSamples = inputSamples + tailSamples;

    juce::TemporaryFile temporary(options.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (!stream->openedOk())
        {
            printError("cannot write " + options.output.getFullPathName() + ": " +
                       stream->getStatus().getErrorMessage());
            return exitFailure;
        }
        juce::WavAudioFormat wav;
        auto* rawStream = stream.release();
        writer.reset(wav.createWriterFor(rawStream, sampleRate, (unsigned int)channels, 32, {}, 0));
        if (writer == nullptr)
        {
            delete rawStream;
            printError("cannot write " + options.output.getFullPathName());
            return exitFailure;
        }
    }

    RenderPlayHead playHead(options.bpm);
    processor.setPlayHead(&playHead);
    prepareForFile(processor, channels, sampleRate, options.blockSize);

    juce::AudioBuffer<float> buffer(channels, options.blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress(totalSamples, sampleRate);

    for (juce::int64 position = 0; position < totalSamples; position += options.blockSize)
    {
        const int blockLength = (int)std::min<juce::int64>(options.blockSize, totalSamples - position);
        buffer.setSize(channels, blockLength, false, false, true);
        buffer.clear();
        if (position < inputSamples)
        {
            const int fromFile = (int)std::min<juce::int64>(blockLength, inputSamples - position);
            reader->read(&buffer, 0, fromFile, position, true, channels > 1);
        }

        playHead.samplePosition = position;
        processor.processBlock(buffer, midi);

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, blockLength))
        {
            printError("cannot write " + options.output.getFullPathName() + ": write failed");
            return exitFailure;
        }
        progress.show(position + blockLength);
    }
    progress.finish();
    processor.releaseResources();
    processor.setPlayHead(nullptr);

    writer.reset(); // flushes and closes the temporary file
    if (!temporary.overwriteTargetFileWithTemporary())
    {
        printError("cannot write " + options.output.getFullPathName() + ": could not replace the file");
        return exitFailure;
    }
    return exitOk;
}
} // namespace newtlark
