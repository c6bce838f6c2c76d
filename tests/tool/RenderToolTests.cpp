/*
 * Runs the newtlark command-line program as a child process and judges it by its exit code, its
 * printed text and the files it writes. A fixture gives each test a folder of its own; a test
 * writes an input there, runs the program on it, reads the result back into memory and compares it
 * with the input, with another render or with a fixed length. Where exact processing matters, a
 * WarblerProcessor in the test's own process renders the same input as the reference. Two further
 * fixtures build on the first: one points HOME at the test folder before the program starts, the
 * other puts a time limit on each run and damages encoded files.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetRecall.h"
#include "support/PlainValues.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace parameterId = warbler::parameterId;

namespace
{
struct ToolRun
{
    // Stays at -1 when the process could not be started, so a failed start matches none of the
    // codes 0, 1 and 2 that the tests expect.
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Reads before it waits: the read lasts until the child closes its output, so a child that prints
// more than a pipe holds can't block while this side waits for it to end. The 60 seconds apply
// only to the wait after that, so a child that hangs with its output open is not cut off here;
// runToolWithin has a limit for that case.
ToolRun runProgram(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command))
        return {};
    ToolRun run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = (int)process.getExitCode();
    return run;
}

// The arguments go to the program as separate strings with no shell between, so spaces and quotes
// inside one, as in the preset name "  Half   Asleep ", arrive as written.
ToolRun runTool(const juce::StringArray& args)
{
    juce::StringArray command { NEWTLARK_TOOL_PATH };
    command.addArray(args);
    return runProgram(command);
}

// 10^(-90/20), the amplitude of -90 dB relative to a full scale of 1.0.
constexpr float minus90dB = 3.16227766e-5f;

// Base fixture: a private folder for each test, helpers that write inputs and read outputs, and
// repeatable test signals. GoogleTest builds a new fixture object for each test, so no file is
// carried over from one test to the next.
class RenderTool : public ::testing::Test
{
protected:
    juce::File folder = makePrivateTestFolder("newtlark-tool");

    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Writes `audio` as a WAV of the given bit depth, replacing a file of that name. The tests
    // that demand a difference of exactly zero from their input write it with 32 bits; with 16 or
    // 24 the samples are already rounded before the tool sees them.
    juce::File writeWav(const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        const auto file = folder.getChildFile(name);
        // JUCE's FileOutputStream opens an existing file at its end, so without this a second call
        // with the same name would append to the old file.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the stream. It is destroyed when the function returns, which completes
        // the header and closes the file before the caller can hand the file to the tool.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned)audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        return file;
    }

    // WAV and AIFF through JUCE's own readers, a second opinion on the tool's files.
    static std::unique_ptr<juce::AudioFormatReader> openAudio(const juce::File& file)
    {
        // The manager is needed only to choose a format. The reader owns its stream and outlives
        // it; the result is null when no registered format accepts the file.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
    }

    // Decodes the whole file into float samples. An unreadable file marks the test as failed but
    // doesn't stop it: the caller gets a buffer with no channels and no samples.
    static juce::AudioBuffer<float> readAudio(const juce::File& file)
    {
        const auto reader = openAudio(file);
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            return {};
        }
        juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Renders `args` into folder/out.wav and reads the result; dry-only
    // settings make the tool a plain file converter.
    juce::AudioBuffer<float> renderToWav(const juce::File& in, const juce::StringArray& extra)
    {
        // Each call writes the same out.wav and returns its samples from memory, so a test can
        // hold several renders and compare them, while the file itself holds just the latest one.
        const auto out = folder.getChildFile("out.wav");
        juce::StringArray args { "render", in.getFullPathName(), out.getFullPathName() };
        args.addArray(extra);
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "") << "a render that works says nothing when stderr is not a terminal";
        return readAudio(out);
    }

    // Brings any format the tool can read to float samples. With mix at 0 and no tail the output
    // should have the input's length and samples, so a difference points to the decoding or to the
    // file itself.
    juce::AudioBuffer<float> convertToFloatWav(const juce::File& in)
    {
        return renderToWav(in, { "--set", "mix=0", "--tail", "0" });
    }

    // One full-scale sample at index 0 of each channel, so the index of an echo in the output is
    // its delay in samples. `samples` must be at least 1.
    static juce::AudioBuffer<float> impulse(int channels, int samples)
    {
        juce::AudioBuffer<float> audio(channels, samples);
        audio.clear();
        for (int c = 0; c < channels; ++c)
            audio.setSample(c, 0, 1.0f);
        return audio;
    }

    // A 441 Hz tone at half scale with a little noise, different per channel.
    static juce::AudioBuffer<float> tone(int channels, int samples, double rate)
    {
        juce::AudioBuffer<float> audio(channels, samples);
        // The fixed seed makes two calls with the same arguments give the same samples, which lets
        // a test build its reference anew. Channel 1 draws its noise after channel 0 is done, so
        // its samples depend on the length as well.
        juce::Random random(3);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                audio.setSample(c, i,
                                (float)(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate + c)) +
                                    0.01f * (random.nextFloat() - 0.5f));
        return audio;
    }
};

// The dimensions come from `a`, so `b` must have at least as many channels and samples. Samples
// that only `b` has go unseen and an empty `a` gives 0, so equal lengths have to be checked
// separately.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

// The search includes `from` itself. Of several equally loud samples the first is returned,
// because only a strictly louder one replaces the best so far; a silent stretch therefore gives
// `from`.
int loudestSampleAfter(const juce::AudioBuffer<float>& audio, int channel, int from)
{
    int best = from;
    for (int i = from; i < audio.getNumSamples(); ++i)
        if (std::abs(audio.getSample(channel, i)) > std::abs(audio.getSample(channel, best)))
            best = i;
    return best;
}

// Index of the last sample at or above -90 dBFS in any channel, or -1.
int lastAudibleSample(const juce::AudioBuffer<float>& audio)
{
    // Going backwards with the channels in the inner loop makes the first hit the last audible
    // frame of the whole file, whichever channel it is in.
    for (int i = audio.getNumSamples() - 1; i >= 0; --i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (std::abs(audio.getSample(c, i)) >= minus90dB)
                return i;
    return -1;
}

// A WAV file written byte by byte, for the header forms JUCE's writer never
// produces: 64-bit float and WAVE_FORMAT_EXTENSIBLE.
struct RawWav
{
    int formatTag;   // 1 PCM, 3 float
    int bits;        // 24 (PCM), 32 or 64 (float)
    bool extensible; // the format tag goes into the sub-format GUID
};

// Builds the whole file in memory, using the stream's default little-endian order, as RIFF
// requires. No pad byte follows the data, so dataBytes must be even; stereo gives that at each
// depth used here, with 6, 8 or 16 bytes a frame. The assertion at the end leaves only this
// function, not the calling test.
void writeRawWav(const juce::File& file, RawWav form, const juce::AudioBuffer<float>& audio, int rate)
{
    const int channels = audio.getNumChannels();
    const int frameBytes = channels * form.bits / 8;
    const int dataBytes = frameBytes * audio.getNumSamples();
    // The plain form has 16 bytes of fields and a 2-byte extension size of 0. The extensible form
    // adds 22 more: 2 for the valid bits, 4 for the channel mask and 16 for the sub-format GUID.
    const int fmtBytes = form.extensible ? 40 : 18;

    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", then each chunk with its
    // 8-byte header. 2000 stereo frames of 64-bit float hold 32000 data bytes, so this writes 4 +
    // 8 + 18 + 8 + 32000 = 32038.
    out.writeInt(4 + 8 + fmtBytes + 8 + dataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(fmtBytes);
    out.writeShort((short)(form.extensible ? 0xfffe : form.formatTag));
    out.writeShort((short)channels);
    out.writeInt(rate);
    out.writeInt(rate * frameBytes);
    out.writeShort((short)frameBytes);
    out.writeShort((short)form.bits);
    out.writeShort((short)(form.extensible ? 22 : 0));
    if (form.extensible)
    {
        out.writeShort((short)form.bits);
        // The speaker mask: 3 is front left plus front right, 4 is front centre, so the extensible
        // form fits only mono and stereo.
        out.writeInt(channels == 2 ? 3 : 4);
        const unsigned char guidTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        // The tag fills the first two bytes of the GUID; the 14 bytes after it are the same for
        // PCM and float.
        out.writeShort((short)form.formatTag);
        out.write(guidTail, sizeof(guidTail));
    }
    out.write("data", 4);
    out.writeInt(dataBytes);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float value = audio.getSample(c, i);
            if (form.formatTag == 3 && form.bits == 64)
                out.writeDouble((double)value);
            else if (form.formatTag == 3)
                out.writeFloat(value);
            else
            {
                // Scales by 2^23, so 0.5 becomes 4194304. A sample of 1.0 would give 8388608, one
                // more than 24 bits can hold, and wrap to negative full scale; the input must stay
                // below that, as tone() does with a peak of about 0.5.
                const int code = juce::roundToInt(value * 8388608.0f);
                const unsigned char bytes[3] = { (unsigned char)code, (unsigned char)(code >> 8),
                                                 (unsigned char)(code >> 16) };
                out.write(bytes, 3);
            }
        }
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}
} // namespace

// Feeds a single click and measures where the loudest later sample lies. The cases vary channels,
// rate, input depth and block size, and the output must still be 32-bit float at the input's rate
// and channel count.
TEST_F(RenderTool, RendersWithTailAndPutsTheFirstRepeatAtTheSetDelay)
{
    struct Case
    {
        int channels;
        double rate;
        int bits;
        juce::StringArray extra;
        double expectedDelaySeconds;
    };
    // A quarter note at 120 BPM lasts 60 / 120 = 0.5 s. With blocks of 100, the 4410 input samples
    // at 44.1 kHz end 10 samples into a block, so the change from input to tail falls inside one.
    const Case cases[] = {
        { 2, 48000.0, 24, { "--set", "time=250" }, 0.25 },
        { 1, 44100.0, 16, { "--set", "time=400", "--block", "100" }, 0.4 },
        { 2, 96000.0, 32, { "--set", "sync=1/4", "--bpm", "120" }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extra.joinIntoString(" "));
        const int inputLength = (int)(0.1 * c.rate);
        const auto in = writeWav("in.wav", impulse(c.channels, inputLength), c.rate, c.bits);
        auto args = c.extra;
        args.addArray({ "--set", "mix=100", "--set", "echo=0", "--tail", "1" });
        const auto rendered = renderToWav(in, args);

        const auto reader = openAudio(folder.getChildFile("out.wav"));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ((int)reader->numChannels, c.channels);
        EXPECT_DOUBLE_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(reader->bitsPerSample, 32u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        // Input plus exactly one second of tail: 4800 + 48000 = 52800 samples at 48 kHz.
        EXPECT_EQ(rendered.getNumSamples(), inputLength + (int)c.rate);

        // Starts at 1 because the click itself sits at 0 and must not be taken for its own echo.
        const int peak = loudestSampleAfter(rendered, 0, 1);
        // 2 ms is 96 samples at 48 kHz. The level check after it makes sure that a real repeat was
        // found and not the loudest bit of a nearly silent file.
        EXPECT_NEAR(peak / c.rate, c.expectedDelaySeconds, 0.002);
        EXPECT_GT(std::abs(rendered.getSample(0, peak)), 0.05f);
    }
}

// Preparing cannot ask the play head, so the tool's first block brings --bpm; the echoes must still come at that
// tempo from the first sample, as from a processor whose last known tempo already was it when it was prepared.
TEST_F(RenderTool, SyncedRendersMatchAProcessorPreparedAtTheGivenTempoFromTheFirstSample)
{
    using Settings = std::function<void(WarblerProcessor&)>;
    constexpr int syncValue = 6; // the place of `sync` among a factory row's values
    // The first factory row that has a sync division, index 0 being FREE. Searching for it keeps
    // the case independent of any one preset's name or place; the pointer stays null if no row is
    // synced, and the assertion below stops the test.
    const warbler::FactoryPreset* syncedPreset = nullptr;
    for (const auto& row : warbler::factoryPresets)
        if (syncedPreset == nullptr && row.values[syncValue] >= 1.0f)
            syncedPreset = &row;
    ASSERT_NE(syncedPreset, nullptr);

    struct Case
    {
        juce::StringArray extra;
        double bpm;
        Settings settings;
    };
    // Each case says the same thing twice, as command-line arguments and as a change to the
    // reference processor, and the two must agree: in the list that starts FREE, 1/32, 1/16, 1/8,
    // 1/8 D, the value 1 is 1/32 and 4 is 1/8 D.
    const Case cases[] = {
        { { "--set", "sync=1/32" },
          300.0,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::sync, 1.0f); } },
        { { "--set", "sync=1/8 D" },
          100.0,
          [](WarblerProcessor& p) { setPlainValue(p.parameters, parameterId::sync, 4.0f); } },
        { { "--preset", syncedPreset->name },
          110.0,
          [syncedPreset](WarblerProcessor& p)
          { warbler::applyPreset(p.presetTarget(), warbler::makePreset(*syncedPreset)); } },
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512; // the tool's default
    const auto input = tone(2, (int)(0.1 * rate), rate);
    const auto in = writeWav("in.wav", input, rate, 32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extra.joinIntoString(" ") + " at " + juce::String(c.bpm) + " BPM");
        auto args = c.extra;
        args.addArray({ "--bpm", juce::String(c.bpm), "--tail", "0.4" });
        const auto rendered = renderToWav(in, args);

        // Gives the same tempo for each query and fills in nothing else. It is declared before the
        // reference processor, so it is destroyed after it and the processor's pointer stays valid
        // throughout.
        struct FixedTempo : juce::AudioPlayHead
        {
            double bpm = 120.0;
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setBpm(bpm);
                return info;
            }
        } playHead;
        playHead.bpm = c.bpm;
        WarblerProcessor reference;
        reference.setPlayHead(&playHead);
        c.settings(reference);
        // Has to come before prepareToPlay. Set afterwards, the reference would be prepared at
        // whatever tempo it held before, and it would no longer show how echoes at the right tempo
        // begin.
        reference.lastBpm = c.bpm;
        reference.prepareToPlay(rate, blockSize);

        // The input followed by silence for the tail, which is what the tool has to feed its own
        // processor. The copy is limited to the shorter length, so a render that came out short
        // leads to a failed length check below and not to a write past the end.
        juce::AudioBuffer<float> expected(2, rendered.getNumSamples());
        expected.clear();
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom(ch, 0, input, ch, 0, std::min(input.getNumSamples(), expected.getNumSamples()));
        juce::MidiBuffer midi;
        for (int start = 0; start < expected.getNumSamples(); start += blockSize)
        {
            // The block points into `expected` and copies nothing, so processBlock replaces the
            // input with the output in place. The 24000 samples make 46 full blocks and a last one
            // of 448.
            juce::AudioBuffer<float> block(expected.getArrayOfWritePointers(), 2, start,
                                           std::min(blockSize, expected.getNumSamples() - start));
            reference.processBlock(block, midi);
        }

        ASSERT_EQ(rendered.getNumSamples(), input.getNumSamples() + (int)(0.4 * rate));
        EXPECT_LE(largestDifference(rendered, expected), 1.0e-6f);
    }
}

// Makes one file for each way a file can be refused, then runs the table of commands against them.
// Exit code 2 stands for a command line that can't be accepted, 1 for a file that can't be read or
// written.
TEST_F(RenderTool, BadCommandLinesAndFilesFailWithOneClearLineAndLeaveTheOutputAlone)
{
    const auto in = writeWav("in.wav", impulse(2, 4800), 48000.0, 24);
    // A valid header with no frames at all, which must be told apart from a file that isn't audio.
    const auto silent = writeWav("silent.wav", juce::AudioBuffer<float>(1, 0), 48000.0, 16);
    const auto surround = writeWav("surround.wav", impulse(3, 480), 48000.0, 16);
    const auto notAudio = folder.getChildFile("text.wav");
    ASSERT_TRUE(notAudio.replaceWithText("this is not a wav file"));
    const auto video = folder.getChildFile("clip.mp4");
    ASSERT_TRUE(video.replaceWithText("not audio either"));
    const auto locked = writeWav("locked.wav", impulse(1, 480), 48000.0, 16);
    // Takes away all permissions. TearDown can still delete the file, since removing an entry
    // needs write access to its folder and not to the file.
    ASSERT_EQ(chmod(locked.getFullPathName().toRawUTF8(), 0), 0);
    const auto aFolder = folder.getChildFile("a-folder.wav");
    ASSERT_TRUE(aFolder.createDirectory());

    // An output from an earlier run, which no failure may touch.
    const auto out = folder.getChildFile("out.wav");
    // Text instead of audio: whatever the tool wrote to this file, even a valid render, would make
    // the comparison after each case fail.
    ASSERT_TRUE(out.replaceWithText("earlier render"));

    const auto inPath = in.getFullPathName();
    const auto outPath = out.getFullPathName();
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::StringArray keyWords; // each must appear in the message
    };
    const Case cases[] = {
        // Values: the parameter or option, what it accepts, what was given.
        { { "render", inPath, outPath, "--set", "time=5000" }, 2, { parameterId::time, "80 .. 800 ms", "5000" } },
        { { "render", inPath, outPath, "--set", "sync=2.5" }, 2, { parameterId::sync, "FREE", "1/16 D", "2.5" } },
        { { "render", inPath, outPath, "--set", "pingPong=2" }, 2, { parameterId::pingPong, "off, on", "\"2\"" } },
        { { "render", inPath, outPath, "--set", "time=12ms" }, 2, { parameterId::time, "12ms" } },
        { { "render", inPath, outPath, "--set", "tme=250" }, 2, { "tme", "did you mean time" } },
        { { "render", inPath, outPath, "--automate", "output=0.5:-30" }, 2, { "--automate", "-24 .. 6 dB", "-30" } },
        { { "render", inPath, outPath, "--automate", "output=-1:0" }, 2, { "--automate", "seconds", "-1" } },
        { { "render", inPath, outPath, "--bpm", "10" }, 2, { "--bpm", "20", "999", "10" } },
        { { "render", inPath, outPath, "--block", "0" }, 2, { "--block", "65536", "\"0\"" } },
        { { "render", inPath, outPath, "--tail" }, 2, { "--tail needs a value", "seconds" } },
        { { "render", inPath, outPath, "--format", "32" }, 2, { "--format", "float, 24 or 16", "32" } },
        { { "render", inPath, folder.getChildFile("x.flac").getFullPathName(), "--format", "float" },
          2,
          { "FLAC", "16 or 24" } },
        { { "render", inPath, folder.getChildFile("x.mp3").getFullPathName() }, 2, { "mp3", ".wav", ".flac" } },
        { { "render", inPath, outPath, "--frobnicate", "3" }, 2, { "unknown option --frobnicate", "--set" } },
        { { "render", inPath, outPath, "stray" }, 2, { "\"stray\"", "-o FOLDER" } },
        { { "render", inPath }, 2, { "OUT" } },
        { { "render", inPath, inPath }, 2, { "input file" } },
        { { "frobnicate" }, 2, { "frobnicate", "render, params" } },
        { { "params", "extra" }, 2, { "params", "\"extra\"" } },
        // Files: what the OS or the file says, exit 1.
        { { "render", folder.getChildFile("missing.wav").getFullPathName(), outPath },
          1,
          { "missing.wav", "No such file or directory" } },
        { { "render", aFolder.getFullPathName(), outPath }, 1, { "a-folder.wav", "folder" } },
        { { "render", notAudio.getFullPathName(), outPath }, 1, { "text.wav", "not a readable WAV file" } },
        { { "render", video.getFullPathName(), outPath }, 1, { "clip.mp4", "unsupported format \"mp4\"" } },
        { { "render", silent.getFullPathName(), outPath }, 1, { "silent.wav", "no audio", "--tail" } },
        { { "render", surround.getFullPathName(), outPath }, 1, { "surround.wav", "3 channels" } },
        { { "render", inPath, folder.getChildFile("no/such/dir/out.wav").getFullPathName() },
          1,
          { "out.wav", "No such file or directory" } },
        { { "render", inPath, aFolder.getFullPathName() }, 1, { "a-folder.wav", "folder", "-o FOLDER" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The trimmed output must be a single line, so a usage text printed after the message, or
        // a second message, fails the case.
        EXPECT_EQ(juce::StringArray::fromLines(run.output.trim()).size(), 1) << run.output;
        for (const auto& word : c.keyWords)
            EXPECT_TRUE(run.output.contains(word)) << "missing \"" << word << "\" in: " << run.output;
        EXPECT_EQ(out.loadFileAsString(), "earlier render");
    }

    // No permission to read: the OS's reason (root reads anything, so only
    // an ordinary user can see this).
    if (geteuid() != 0)
    {
        const auto run = runTool({ "render", locked.getFullPathName(), outPath });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.contains("Permission denied")) << run.output;
    }

    // Looks for names that begin with a dot, which an ordinary listing would hide. The message can
    // use the first entry because it is evaluated only when the list is not empty.
    const auto leftovers = folder.findChildFiles(juce::File::findFiles, false, ".*");
    EXPECT_TRUE(leftovers.isEmpty()) << "temporary file left behind: " << leftovers[0].getFullPathName();
    EXPECT_FALSE(folder.getChildFile("x.flac").exists());
}

// Renders each setting by name and by index and demands identical samples. The names differ in
// case from the ones the params command prints, such as "1/8 d" for "1/8 D".
TEST_F(RenderTool, ChoicesAndSwitchesTakeTheirNamesInAnyCase)
{
    const auto in = writeWav("in.wav", tone(2, 4800, 48000.0), 48000.0, 32);
    struct Case
    {
        const char* byName;
        const char* byIndex;
    };
    const Case cases[] = {
        { "sync=1/8 d", "sync=4" },
        { "squish=SQUASH", "squish=3" },
        { "pingPong=On", "pingPong=1" },
    };
    // Long enough a tail for the first repeat (0.32 s at 1/8 D and 140 BPM).
    const auto plain = renderToWav(in, { "--tail", "0.5", "--bpm", "140" });
    // Equality alone would also hold if the tool ignored both spellings, so each pair must also
    // differ from the render without the setting.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.byName);
        const auto named = renderToWav(in, { "--tail", "0.5", "--bpm", "140", "--set", c.byName });
        const auto indexed = renderToWav(in, { "--tail", "0.5", "--bpm", "140", "--set", c.byIndex });
        EXPECT_EQ(largestDifference(named, indexed), 0.0f);
        EXPECT_GT(largestDifference(named, plain), 1.0e-3f) << "the setting changes the sound";
    }
}

// Sends one tone through each output format and back. The tool decodes its own file for the sample
// comparison; JUCE's reader and, where installed, sox look at the same file independently, so an
// error that the tool's writer and reader share can still show up.
TEST_F(RenderTool, EveryFormatRoundTripsAToneWithinItsPrecision)
{
    constexpr double rate = 44100.0;
    const auto original = tone(2, 4410, rate);
    const auto in = writeWav("tone.wav", original, rate, 32);
    // sox is optional: if it can't be run, the exit code is not 0 and its checks are left out.
    const bool haveSox = runProgram({ "sox", "--version" }).exitCode == 0;

    struct Case
    {
        const char* name;
        juce::StringArray format;
        int juceBits; // bits JUCE's reader reports, 0 where JUCE cannot read the file
        float tolerance;
    };
    // The lossless tolerances are one step of the format: 1/8388608 is 2^-23 for 24 bits, 1/32768
    // is 2^-15 for 16. Float must come back exactly, and FLAC without --format must keep 24-bit
    // precision. None of the names is out.wav, because the decoding step writes there.
    const Case cases[] = {
        { "float.wav", {}, 32, 0.0f },
        { "pcm24.wav", { "--format", "24" }, 24, 1.0f / 8388608.0f },
        { "pcm16.wav", { "--format", "16" }, 16, 1.0f / 32768.0f },
        { "float.aiff", {}, 32, 0.0f },
        { "pcm24.aif", { "--format", "24" }, 24, 1.0f / 8388608.0f },
        { "default.flac", {}, 0, 1.0f / 8388608.0f },
        { "pcm16.flac", { "--format", "16" }, 0, 1.0f / 32768.0f },
        { "lossy.ogg", {}, 0, 0.02f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto encoded = folder.getChildFile(c.name);
        juce::StringArray args { "render", in.getFullPathName(), encoded.getFullPathName(), "--set", "mix=0", "--tail",
                                 "0" };
        args.addArray(c.format);
        const auto run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;

        if (c.juceBits > 0)
        {
            const auto reader = openAudio(encoded);
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ((int)reader->bitsPerSample, c.juceBits);
            // Of the depths in the table only 32 is float; a 32-bit integer file would fail here
            // even though its bit count is right.
            EXPECT_EQ(reader->usesFloatingPointData, c.juceBits == 32);
        }
        if (haveSox)
        {
            // Naming the null file -n as the output makes sox read the input and write nothing, so
            // anything it prints is a complaint.
            const auto sox = runProgram({ "sox", encoded.getFullPathName(), "-n" });
            EXPECT_EQ(sox.exitCode, 0);
            EXPECT_EQ(sox.output, "") << "sox has something to say about the header";
        }

        const auto decoded = convertToFloatWav(encoded);
        ASSERT_EQ(decoded.getNumChannels(), 2);
        ASSERT_EQ(decoded.getNumSamples(), original.getNumSamples());
        EXPECT_LE(largestDifference(decoded, original), c.tolerance);
    }
}

// Feeds the tool headers built by hand. A float widened to 64 bits and narrowed again is
// unchanged, so both float forms must match exactly; 24-bit PCM may be off by one step.
TEST_F(RenderTool, ReadsSixtyFourBitFloatAndExtensibleWavs)
{
    const auto original = tone(2, 2000, 48000.0);
    const RawWav forms[] = { { 3, 64, false }, { 3, 32, true }, { 1, 24, true } };
    for (const auto& form : forms)
    {
        SCOPED_TRACE(juce::String(form.bits) + (form.extensible ? " bit extensible" : " bit"));
        const auto in = folder.getChildFile("raw.wav");
        writeRawWav(in, form, original, 48000);
        const auto decoded = convertToFloatWav(in);
        ASSERT_EQ(decoded.getNumSamples(), original.getNumSamples());
        EXPECT_LE(largestDifference(decoded, original), form.formatTag == 1 ? 1.0f / 8388608.0f : 0.0f);
    }
}

// Checks the length the tool picks when --tail is not given. The low rate of 16000 Hz keeps the
// longest case, a minute of tail, to 960000 samples.
TEST_F(RenderTool, TheDefaultTailLastsUntilTheEchoesHaveDiedAway)
{
    constexpr double rate = 16000.0;
    const int second = (int)rate;
    const auto in = writeWav("click.wav", impulse(1, 800), rate, 32);
    // Returns the printed text along with the audio. renderToWav wouldn't do here, since it fails
    // on any output and the endless case must print a notice.
    const auto run = [&](const juce::StringArray& settings)
    {
        juce::StringArray args { "render", in.getFullPathName(), folder.getChildFile("out.wav").getFullPathName() };
        args.addArray(settings);
        const auto result = runTool(args);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return std::make_pair(result.output, readAudio(folder.getChildFile("out.wav")));
    };

    // Repeats that fade: the file ends one quiet second after the last
    // audible echo, which comes well after the input's end.
    {
        const auto [messages, audio] = run({ "--preset", "paper slap" });
        EXPECT_EQ(messages, "");
        const int last = lastAudibleSample(audio);
        // At least a tenth of a second past the 800 input samples, so the length check below is
        // about a tail that really contains echoes.
        EXPECT_GT(last, 800 + second / 10);
        EXPECT_EQ(audio.getNumSamples(), last + 1 + second);
    }
    // With MEMORY up the ghost returns six seconds after the click, long
    // after the repeats have stopped; the tail waits for it.
    {
        const auto [messages, audio] = run({ "--set", "echo=0", "--set", "memory=10", "--set", "mix=100" });
        EXPECT_EQ(messages, "");
        const int last = lastAudibleSample(audio);
        EXPECT_GT(last, 6 * second);
        // Here the quiet stretch at the end is seven seconds, longer than the six the ghost takes
        // to return. Stopping after one quiet second, as in the case above, would end the file
        // before the ghost is heard.
        EXPECT_EQ(audio.getNumSamples(), last + 1 + 7 * second);
    }
    // Endless repeats stop at a minute of tail, with a notice.
    {
        const auto [messages, audio] = run({ "--set", "echo=100", "--set", "mix=100" });
        EXPECT_TRUE(messages.contains("-90 dBFS") && messages.contains("60 s")) << messages;
        EXPECT_EQ(audio.getNumSamples(), 800 + 60 * second);
        // Sound in the final second shows that the file ended because of the limit and not because
        // the echoes had faded.
        EXPECT_GE(lastAudibleSample(audio), audio.getNumSamples() - second);
    }
}

TEST_F(RenderTool, AutomationLandsOnTheSampleItsBlockSplitPutsItOn)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto input = tone(2, 14400, rate);
    const auto in = writeWav("tone.wav", input, rate, 32);
    // The list gives a time in seconds and a value for each change. 0.1234 s at 48 kHz is 5923.2,
    // so the first change belongs to sample 5923, well inside a block.
    const auto rendered =
        renderToWav(in, { "--set", "mix=0", "--tail", "0", "--block", "512", "--automate", "output=0.1234:-6,0.2:3" });

    // The same render by hand, as a host would run it: blocks of 512 cut
    // at the change points (0.1234 s is sample 5923, 0.2 s is 9600), each
    // change a gesture with a normalised value before its block.
    WarblerProcessor processor;
    setPlainValue(processor.parameters, parameterId::mix, 0.0f);
    // Calling prepareToPlay directly doesn't store these numbers in JUCE's base class; without
    // this line getSampleRate() and getBlockSize() would not return them.
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    auto* output = processor.parameters.getParameter(parameterId::output);
    // The positions must rise strictly. Only one change is applied on each pass, so a second one
    // at the same position would give a block of length 0 and the loop would never move on.
    const std::pair<int, float> changes[] = { { 5923, -6.0f }, { 9600, 3.0f } };
    juce::AudioBuffer<float> expected(input);
    juce::MidiBuffer midi;
    size_t next = 0;
    // Advances by the length of the block just processed, which varies, so the step is at the
    // bottom of the loop and not in its head.
    for (int position = 0; position < input.getNumSamples();)
    {
        if (next < std::size(changes) && changes[next].first == position)
        {
            output->beginChangeGesture();
            // The host interface takes values from 0 to 1, so the decibel value is converted
            // through the parameter's own range.
            output->setValueNotifyingHost(output->convertTo0to1(changes[next].second));
            output->endChangeGesture();
            ++next;
        }
        // A block ends at 512 samples, at the end of the input or at the next change, whichever
        // comes first. Eleven full blocks reach 5632 and the next is cut to 291 to end at 5923;
        // counting restarts there, seven full blocks reach 9507 and one of 93 ends at 9600.
        int end = std::min(position + blockSize, input.getNumSamples());
        if (next < std::size(changes))
            end = std::min(end, changes[next].first);
        juce::AudioBuffer<float> block(expected.getArrayOfWritePointers(), 2, position, end - position);
        processor.processBlock(block, midi);
        position = end;
    }

    ASSERT_EQ(rendered.getNumSamples(), input.getNumSamples());
    EXPECT_EQ(largestDifference(rendered, expected), 0.0f);
    // Dry and at 0 dB up to the first change, then the level moves.
    for (int i = 0; i < 5923; ++i)
        ASSERT_EQ(rendered.getSample(0, i), input.getSample(0, i)) << i;
}

// The inputs differ in channel count, one and two, so reading the outputs back shows that each was
// made from the input whose name it carries.
TEST_F(RenderTool, BatchRendersEachInputUnderItsOwnNameAndStrictStopsAtTheFirstError)
{
    const auto a = writeWav("a.wav", impulse(1, 480), 48000.0, 16);
    const auto b = writeWav("b.wav", impulse(2, 480), 48000.0, 24);
    const auto broken = folder.getChildFile("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("no audio here"));
    const auto target = folder.getChildFile("rendered");
    ASSERT_TRUE(target.createDirectory());
    const juce::StringArray common { "-o", target.getFullPathName(), "--tail", "0.1" };

    // The broken file stands between the two good ones, so b.wav can exist only if the run went on
    // after the error.
    juce::StringArray all { "render", a.getFullPathName(), broken.getFullPathName(), b.getFullPathName() };
    all.addArray(common);
    const auto keepGoing = runTool(all);
    EXPECT_EQ(keepGoing.exitCode, 1);
    EXPECT_TRUE(keepGoing.output.contains("broken.wav")) << keepGoing.output;
    EXPECT_TRUE(keepGoing.output.contains("rendered 2 of 3 files")) << keepGoing.output;
    EXPECT_EQ(readAudio(target.getChildFile("a.wav")).getNumChannels(), 1);
    EXPECT_EQ(readAudio(target.getChildFile("b.wav")).getNumChannels(), 2);
    EXPECT_FALSE(target.getChildFile("broken.wav").exists());

    // Clears out the first run's files, or the a.wav it left would make the later check for its
    // absence fail.
    ASSERT_TRUE(target.deleteRecursively() && target.createDirectory());
    // With --strict the broken file comes first, so the good one after it must never be rendered.
    juce::StringArray strict { "render", broken.getFullPathName(), a.getFullPathName(), "--strict" };
    strict.addArray(common);
    const auto stopped = runTool(strict);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_TRUE(stopped.output.contains("rendered 0 of 2 files") && stopped.output.contains("first error"))
        << stopped.output;
    EXPECT_FALSE(target.getChildFile("a.wav").exists());

    // The second path names a file that was just shown not to exist. Exit code 2 and not 1 means
    // that the clash of names is found before the missing input is reported.
    const auto clash = runTool({ "render", a.getFullPathName(), target.getChildFile("a.wav").getFullPathName(), "-o",
                                 target.getFullPathName() });
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_TRUE(clash.output.contains("two inputs are named \"a.wav\"")) << clash.output;
}

TEST_F(RenderTool, VersionPrintsTheProjectVersionOnOneLine)
{
    const auto run = runTool({ "--version" });
    EXPECT_EQ(run.exitCode, 0);
    // Compares the whole output, newline included, so an additional line or a missing line end
    // fails too.
    EXPECT_EQ(run.output, juce::String("newtlark ") + NEWTLARK_PROJECT_VERSION + "\n");

    const auto extra = runTool({ "--version", "now" });
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_TRUE(extra.output.contains("--version takes no arguments")) << extra.output;
}

// Checks the listing by content and not by exact layout: each parameter's line is found by its id
// and must contain the given pieces, in any order and with any spacing.
TEST_F(RenderTool, ParamsPrintsRangesUnitsDefaultsAndChoicesWithinEightyColumns)
{
    const auto run = runTool({ "params" });
    ASSERT_EQ(run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines(run.output.trim());
    for (const auto& line : lines)
        EXPECT_LE(line.length(), 80) << line;

    // The space after the id keeps a short id from matching a longer one that begins with it.
    // Returns -1 when no line fits.
    const auto lineOf = [&](const juce::String& id)
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(id + " "))
                return i;
        return -1;
    };
    const struct
    {
        const char* id;
        juce::StringArray words;
    } rows[] = {
        { parameterId::time, { "TIME", "80 .. 800 ms", "300 ms" } },
        { parameterId::output, { "OUTPUT", "-24 .. 6 dB", "0 dB" } },
        { parameterId::filterHp, { "FILTER HIGH PASS", "20 .. 20000 Hz", "log" } },
        { parameterId::pingPong, { "PING PONG", "off, on" } },
        { parameterId::jumpVol, { "Jump Vol", "100 %" } },
    };
    for (const auto& row : rows)
    {
        const int line = lineOf(row.id);
        ASSERT_GE(line, 0) << row.id;
        for (const auto& word : row.words)
            EXPECT_TRUE(lines[line].contains(word)) << lines[line];
    }
    const int sync = lineOf(parameterId::sync);
    ASSERT_GE(sync, 0);
    // The choices stand on the line below the parameter's own. If that were the last line, JUCE's
    // StringArray would give an empty string for the index past the end, and the check would fail
    // without reading out of bounds.
    EXPECT_TRUE(lines[sync + 1].contains("FREE, 1/32, 1/16, 1/8, 1/8 D, 1/4, 1/4 D, 1/2, 1/16 D"));
    EXPECT_TRUE(lines[lineOf(parameterId::squish) + 1].contains("OFF, SOFT, SQUISH, SQUASH"));
}

// The tool reads the same user preset file as the editor; point the child
// process's home (and so ~/.config) at a temporary folder.
class ToolWithUserPresets : public RenderTool
{
protected:
    void SetUp() override
    {
        RenderTool::SetUp();
        // The pointer refers to the environment itself and may not survive setenv, so the value is
        // copied into a string first.
        const char* previous = std::getenv("HOME");
        previousHome = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        // Changes the environment of the test process, which each tool started afterwards
        // inherits. TearDown has to undo it, or later tests in this process would look for their
        // home in a deleted folder.
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        const auto file = folder.getChildFile(".config/Oxbend Plugins/Warbler/UserPresets.xml");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        // The first preset sets each of the values v0 to v13, the second only three. The second
        // also starts with 07, the number of a factory preset, which the ambiguity test needs.
        ASSERT_TRUE(file.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<WARBLER_USER_PRESETS schemaVersion="13">
  <PRESET name="Dusty Loop" lastSyncDivision="5" squish="1" width="70" jumpVol="100" filterHp="20"
          filterLp="20000" v0="333" v1="40" v2="100" v3="0" v4="0" v5="0" v6="0" v7="0" v8="0"
          v9="0" v10="0" v11="0" v12="0" v13="0"/>
  <PRESET name="07 Night Bus" v0="200" v1="20" v2="50"/>
</WARBLER_USER_PRESETS>)"));
    }

    // Puts HOME back before the folder goes away. GoogleTest calls this after a failed test as
    // well, so the change doesn't leak into the next one.
    void TearDown() override
    {
        if (previousHome)
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        RenderTool::TearDown();
    }

    // Empty when HOME was not set at all, which is different from set to an empty string and is
    // restored with unsetenv.
    std::optional<std::string> previousHome;
};

TEST_F(ToolWithUserPresets, ListsFactoryThenUserPresetsInAFormThatPastesBack)
{
    const auto run = runTool({ "presets" });
    ASSERT_EQ(run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines(run.output.trim());
    // 37 factory presets and the two from the file, so index 37 is the first user preset. The user
    // presets keep the order of the file: "Dusty Loop" comes before "07 Night Bus".
    ASSERT_EQ(lines.size(), 39);
    EXPECT_EQ(lines[0], "factory  01 HELLO POND");
    EXPECT_EQ(lines[37], "user     Dusty Loop");
    EXPECT_EQ(lines[38], "user     07 Night Bus");
}

TEST_F(ToolWithUserPresets, PresetsAnswerToEveryNameFormAndAmbiguityListsTheCandidates)
{
    const auto in = writeWav("noise.wav", tone(2, 4800, 48000.0), 48000.0, 32);
    const auto reference = renderToWav(in, { "--preset", "12 HALF ASLEEP", "--tail", "0.2" });
    // The preset must sound different from the default settings, or the equal renders below would
    // prove nothing about the name lookup.
    EXPECT_GT(largestDifference(reference, renderToWav(in, { "--tail", "0.2" })), 1.0e-3f);

    // The number alone, the name alone, the name with other case and extra spaces, and number and
    // name together.
    for (const char* form : { "12", "half asleep", "  Half   Asleep ", "12 half asleep" })
    {
        SCOPED_TRACE(form);
        EXPECT_EQ(largestDifference(renderToWav(in, { "--preset", form, "--tail", "0.2" }), reference), 0.0f);
    }

    // A name that renderToWav doesn't use, so the file can exist only if one of the failing
    // commands wrote it.
    const auto out = folder.getChildFile("x.wav");
    struct Case
    {
        const char* name;
        juce::StringArray keyWords;
    };
    // "07" fits a factory and a user preset, so both are listed. "dotted" is only part of two
    // names: it selects neither, but the message offers both. For "99 NOTHING" the message names
    // the command that lists the presets.
    const Case failures[] = {
        { "07", { "fits 2 presets", "\"07 DOTTED POSTCARD\"", "\"07 Night Bus\"" } },
        { "dotted", { "no such preset", "07 DOTTED POSTCARD", "09 DOTTED FOOTPRINTS" } },
        { "99 NOTHING", { "99 NOTHING", "newtlark presets" } },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.name);
        const auto run = runTool({ "render", in.getFullPathName(), out.getFullPathName(), "--preset", c.name });
        EXPECT_EQ(run.exitCode, 2);
        for (const auto& word : c.keyWords)
            EXPECT_TRUE(run.output.contains(word)) << run.output;
        EXPECT_FALSE(out.exists());
    }
}

// The order matters because the preset brings a mix value of its own: applied after the single
// settings, it would overwrite mix=0 and the second render would not equal the input.
TEST_F(ToolWithUserPresets, RenderAppliesAPresetBeforeSingleSettings)
{
    juce::AudioBuffer<float> noise(2, 24000);
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, random.nextFloat() - 0.5f);
    const auto in = writeWav("noise.wav", noise, 48000.0, 32);

    // The user preset is fully wet, so its output differs from the input...
    const auto wet = renderToWav(in, { "--preset", "dusty loop", "--tail", "0" });
    EXPECT_GT(std::abs(wet.getSample(0, 100) - noise.getSample(0, 100)), 1e-3f);

    // ...and a later --set overrides it: mix 0 passes the input bit for bit.
    const auto dry = renderToWav(in, { "--preset", "DUSTY LOOP", "--set", "mix=0", "--tail", "0" });
    ASSERT_EQ(dry.getNumSamples(), noise.getNumSamples());
    EXPECT_EQ(largestDifference(dry, noise), 0.0f);
}

TEST_F(ToolWithUserPresets, SnapshotWritesTheWindowAfterPresetAndSettings)
{
    const auto png = folder.getChildFile("window.png");
    const auto run = runTool({ "snapshot", png.getFullPathName(), "--preset", "Dusty Loop", "--set", "sync=1/8 D" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // An unreadable or missing PNG gives a null image whose width and height are 0, so the two
    // size checks cover that as well.
    const auto image = juce::PNGImageFormat::loadFrom(png);
    EXPECT_EQ(image.getWidth(), 760);
    EXPECT_EQ(image.getHeight(), 760);

    const auto unknown = runTool({ "snapshot", folder.getChildFile("x.png").getFullPathName(), "--preset", "Nope" });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_FALSE(folder.getChildFile("x.png").exists());
}

// Inputs and outputs that are not what they claim to be. Each run is given a
// time limit: a tool that believed a header, or waited on a FIFO, would
// otherwise hold the test for ever.
class UntrustedAudioFiles : public RenderTool
{
protected:
    static constexpr int rate = 48000;
    static constexpr int realFrames = 24000;
    static constexpr double tailSeconds = 0.25;
    // 0.25 s at 48 kHz is 12000 frames.
    static constexpr int tailFrames = (int)(tailSeconds * rate);

    // Waits first and reads afterwards, the reverse of runProgram, so that the limit holds even
    // for a child that never closes its output. The price is that the output must fit into the
    // pipe: a child that printed more would block and be reported as still running. A timeout
    // gives exit code -2, apart from the -1 of a failed start.
    static ToolRun runToolWithin(const juce::StringArray& args, int milliseconds)
    {
        juce::StringArray command { NEWTLARK_TOOL_PATH };
        command.addArray(args);
        juce::ChildProcess process;
        if (!process.start(command))
            return {};
        if (!process.waitForProcessToFinish(milliseconds))
        {
            process.kill();
            return { -2, "still running after " + juce::String(milliseconds) + " ms" };
        }
        ToolRun run;
        run.output = process.readAllProcessOutput();
        run.exitCode = (int)process.getExitCode();
        return run;
    }

    // Half a second of tone in `name`, written by the tool itself (dry only,
    // so it is a plain conversion).
    juce::File encodedTone(const juce::String& name)
    {
        const auto wav = writeWav("tone-source.wav", tone(2, realFrames, rate), rate, 24);
        const auto file = folder.getChildFile(name);
        const auto run =
            runTool({ "render", wav.getFullPathName(), file.getFullPathName(), "--set", "mix=0", "--tail", "0" });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return file;
    }

    // A file that can't be read fails the test and gives whatever was loaded, perhaps an empty
    // block; the functions that patch these bytes check for the format's marker first.
    static juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE(file.loadFileAsData(bytes));
        return bytes;
    }

    // The 36-bit total-samples field of a FLAC STREAMINFO block (right after
    // "fLaC" and the block's four-byte header).
    static void setFlacTotalSamples(juce::MemoryBlock& bytes, std::uint64_t total)
    {
        auto* data = static_cast<unsigned char*>(bytes.getData());
        ASSERT_EQ(std::memcmp(data, "fLaC", 4), 0);
        // The top bit only says whether this is the last metadata block, so it is masked off; the
        // remaining seven bits are the type, and type 0 is STREAMINFO.
        ASSERT_EQ(data[4] & 0x7f, 0) << "STREAMINFO comes first";
        // The block's contents start at byte 8. The field's top four bits are the low half of byte
        // 21, whose high half belongs to the bit depth and is kept; the other 32 bits follow in
        // bytes 22 to 25, highest first. A total of 2^36 - 1 sets all 36 bits.
        data[21] = (unsigned char)((data[21] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            data[22 + i] = (unsigned char)(total >> (8 * (3 - i)));
    }

    // Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, not reflected.
    static std::uint32_t oggChecksum(const unsigned char* page, size_t size)
    {
        // Starts from 0, takes each byte from its top bit down and applies no final inversion. The
        // checksum field inside the page must be zero while this runs.
        std::uint32_t crc = 0;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (std::uint32_t)page[i] << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        return crc;
    }

    // Gives the last page of an Ogg stream another granule position (what a
    // reader takes for the stream's length) with a valid checksum.
    static void setLastOggGranule(juce::MemoryBlock& bytes, std::int64_t granule)
    {
        auto* data = static_cast<unsigned char*>(bytes.getData());
        size_t last = 0, offset = 0;
        // Walks from page to page: a header of 27 bytes, a table with one length byte for each
        // segment, then the segments. Two segments of 255 and 10 bytes make a page of 27 + 2 + 265
        // = 294 bytes. `last` ends up at the start of the final page.
        while (offset + 27 <= bytes.getSize() && std::memcmp(data + offset, "OggS", 4) == 0)
        {
            last = offset;
            const size_t segments = data[offset + 26];
            size_t body = 0;
            for (size_t s = 0; s < segments; ++s)
                body += data[offset + 27 + s];
            offset += 27 + segments + body;
        }
        ASSERT_EQ(offset, bytes.getSize()) << "the stream is a whole number of pages";
        const size_t pageSize = offset - last;
        // The granule position is eight bytes at offset 6 of the page, lowest byte first.
        for (int i = 0; i < 8; ++i)
            data[last + 6 + (size_t)i] = (unsigned char)((std::uint64_t)granule >> (8 * i));
        // The checksum covers its own four bytes as zeros, so they are cleared before it is
        // computed and filled in afterwards, lowest byte first.
        std::memset(data + last + 22, 0, 4);
        const auto crc = oggChecksum(data + last, pageSize);
        for (int i = 0; i < 4; ++i)
            data[last + 22 + (size_t)i] = (unsigned char)(crc >> (8 * i));
    }
};

// A header may claim any length: the render follows the data, and its length
// is what was read plus the tail. A header that claims more than the data
// holds is reported, one that says nothing is not.
TEST_F(UntrustedAudioFiles, RendersTheDataThereIsWhateverTheHeaderClaims)
{
    struct Case
    {
        const char* name;
        const char* encodedAs;
        std::function<void(juce::MemoryBlock&)> damage;
        bool warns;
        int extraFrames; // Vorbis decodes up to one block more once the end granule no longer trims it
    };
    // In FLAC a total of 0 means that the length is unknown, so that case must give no warning;
    // the other two claim far more than the 24000 frames present.
    const Case cases[] = {
        { "claims-2^36.flac", "tone.flac", [](juce::MemoryBlock& b) { setFlacTotalSamples(b, (1ull << 36) - 1); }, true,
          0 },
        { "unknown-length.flac", "tone.flac", [](juce::MemoryBlock& b) { setFlacTotalSamples(b, 0); }, false, 0 },
        { "claims-2^62.ogg", "tone.ogg", [](juce::MemoryBlock& b) { setLastOggGranule(b, std::int64_t(1) << 62); },
          true, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The damage is done to a copy in memory, which is then saved under the case's own name,
        // the name the warning has to mention.
        auto bytes = bytesOf(encodedTone(c.encodedAs));
        c.damage(bytes);
        const auto input = folder.getChildFile(c.name);
        ASSERT_TRUE(input.replaceWithData(bytes.getData(), bytes.getSize()));

        const auto out = folder.getChildFile("out.wav");
        const auto run = runToolWithin(
            { "render", input.getFullPathName(), out.getFullPathName(), "--tail", juce::String(tailSeconds) }, 30000);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Compares both ways: a missing warning fails, and so does one where none is due.
        EXPECT_EQ(run.output.contains("warning: " + juce::String(c.name) + " ends after "), c.warns) << run.output;
        const int rendered = readAudio(out).getNumSamples();
        // 24000 frames of data and 12000 of tail give at least 36000. The Ogg case may reach
        // 38048, the FLAC cases must match exactly.
        EXPECT_GE(rendered, realFrames + tailFrames);
        EXPECT_LE(rendered, realFrames + tailFrames + c.extraFrames);
    }
}

TEST_F(UntrustedAudioFiles, AFileCutShortIsRenderedAsFarAsItGoesWithAWarning)
{
    const auto bytes = bytesOf(encodedTone("tone.flac"));
    const auto cut = folder.getChildFile("cut.flac");
    // The first half keeps STREAMINFO intact, so the header still announces 24000 frames while the
    // data stops earlier.
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize() / 2));
    const auto out = folder.getChildFile("out.wav");

    const auto run = runToolWithin(
        { "render", cut.getFullPathName(), out.getFullPathName(), "--set", "mix=0", "--tail", "0" }, 30000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("warning: cut.flac ends after ")) << run.output;
    EXPECT_TRUE(run.output.contains(" of the 24000 frames its header announces")) << run.output;

    // No silence stands in for the missing half: the output is as long as
    // what could be decoded, and that is the tone.
    const auto rendered = readAudio(out);
    EXPECT_GT(rendered.getNumSamples(), 0);
    EXPECT_LT(rendered.getNumSamples(), realFrames);
    // The same arguments as in encodedTone give the same samples, so this is the signal that was
    // encoded.
    const auto original = tone(2, realFrames, rate);
    // A step of 997 frames samples the whole length without checking each frame.
    for (int i = 0; i < rendered.getNumSamples(); i += 997)
        EXPECT_NEAR(rendered.getSample(0, i), original.getSample(0, i), 1.0e-3f) << "at " << i;
}

// A FIFO or a device is never read, and only a character device named as the
// one output is ever written; nothing that is not a regular file is replaced.
TEST_F(UntrustedAudioFiles, OnlyRegularFilesAreReadAndSpecialFilesAreNeverReplaced)
{
    const auto in = writeWav("in.wav", impulse(2, 4800), rate, 24);
    const auto fifo = folder.getChildFile("fifo.wav");
    // Nothing ever opens the other end, so a tool that simply opened this FIFO to read or to write
    // would wait for good and run into the time limit.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // lstat looks at the entry itself and follows no link, so a regular file or a link put in the
    // FIFO's place is noticed.
    const auto isFifo = [&]
    {
        struct stat status
        {
        };
        return ::lstat(fifo.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO(status.st_mode);
    };

    const auto asInput =
        runToolWithin({ "render", fifo.getFullPathName(), folder.getChildFile("o.wav").getFullPathName() }, 10000);
    EXPECT_EQ(asInput.exitCode, 1) << asInput.output;
    EXPECT_TRUE(asInput.output.contains("not a regular file")) << asInput.output;

    const auto asOutput = runToolWithin({ "render", in.getFullPathName(), fifo.getFullPathName() }, 10000);
    EXPECT_EQ(asOutput.exitCode, 1) << asOutput.output;
    EXPECT_TRUE(asOutput.output.contains("never replaces")) << asOutput.output;
    EXPECT_TRUE(isFifo());

    // A link to the null device, named on purpose: the render goes into the
    // device, and link and device stay what they were.
    const auto toNull = folder.getChildFile("null.wav");
    // Called on the link's target: this creates null.wav pointing at /dev/null, and `true` lets it
    // replace an existing entry.
    ASSERT_TRUE(juce::File("/dev/null").createSymbolicLink(toNull, true));
    const auto intoDevice = runToolWithin({ "render", in.getFullPathName(), toNull.getFullPathName() }, 30000);
    EXPECT_EQ(intoDevice.exitCode, 0) << intoDevice.output;
    EXPECT_TRUE(toNull.isSymbolicLink());
    struct stat null
    {
    };
    // Looks at the device itself and not at the link: a tool with enough rights that renamed its
    // finished file over the link's target would have turned the device into a regular file.
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));

    // Inside a batch folder nobody named the device: refused.
    const auto batchFolder = folder.getChildFile("batch");
    ASSERT_TRUE(batchFolder.createDirectory());
    // A batch names each output after its input, so the link has to be called in.wav to stand
    // where the render would go.
    ASSERT_TRUE(juce::File("/dev/null").createSymbolicLink(batchFolder.getChildFile("in.wav"), true));
    const auto batch = runToolWithin({ "render", in.getFullPathName(), "-o", batchFolder.getFullPathName() }, 30000);
    EXPECT_EQ(batch.exitCode, 1) << batch.output;
    EXPECT_TRUE(batch.output.contains("device")) << batch.output;
    EXPECT_TRUE(batchFolder.getChildFile("in.wav").isSymbolicLink());

    // This search is recursive, so it also covers the batch folder, where a refused render could
    // have left a file.
    const auto leftovers = folder.findChildFiles(juce::File::findFiles, true, ".*");
    EXPECT_TRUE(leftovers.isEmpty()) << "temporary file left behind: " << leftovers[0].getFullPathName();
}
