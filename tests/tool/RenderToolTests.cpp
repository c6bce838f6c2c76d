#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool(const juce::StringArray& args)
{
    juce::StringArray command { NEWTLARK_TOOL_PATH };
    command.addArray(args);
    juce::ChildProcess process;
    if (!process.start(command))
        return {};
    ToolRun run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = (int)process.getExitCode();
    return run;
}

class RenderTool : public ::testing::Test
{
protected:
    juce::File folder = makePrivateTestFolder("newtlark-tool");

    void SetUp() override { ASSERT_TRUE(folder.isDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav(const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        const auto file = folder.getChildFile(name);
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned)audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        return file;
    }

    static std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(file.createInputStream().release(), true));
    }

    static juce::AudioBuffer<float> impulse(int channels, int samples)
    {
        juce::AudioBuffer<float> audio(channels, samples);
        audio.clear();
        for (int c = 0; c < channels; ++c)
            audio.setSample(c, 0, 1.0f);
        return audio;
    }
};

int loudestSampleAfter(const juce::AudioBuffer<float>& audio, int channel, int from)
{
    int best = from;
    for (int i = from; i < audio.getNumSamples(); ++i)
        if (std::abs(audio.getSample(channel, i)) > std::abs(audio.getSample(channel, best)))
            best = i;
    return best;
}
} // namespace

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
    const Case cases[] = {
        { 2, 48000.0, 24, { "--set", "time=250" }, 0.25 },
        { 1, 44100.0, 16, { "--set", "time=400", "--block", "100" }, 0.4 },
        { 2, 96000.0, 32, { "--set", "sync=5", "--bpm", "120" }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extra.joinIntoString(" "));
        const int inputLength = (int)(0.1 * c.rate);
        const auto in = writeWav("in.wav", impulse(c.channels, inputLength), c.rate, c.bits);
        const auto out = folder.getChildFile("out.wav");

        juce::StringArray args {
            "render", in.getFullPathName(), out.getFullPathName(), "--set", "mix=100", "--set", "echo=0", "--tail", "1"
        };
        args.addArray(c.extra);
        const auto run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;

        const auto reader = readWav(out);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ((int)reader->numChannels, c.channels);
        EXPECT_DOUBLE_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(reader->bitsPerSample, 32u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        EXPECT_EQ(reader->lengthInSamples, inputLength + (juce::int64)c.rate);

        juce::AudioBuffer<float> rendered(c.channels, (int)reader->lengthInSamples);
        reader->read(&rendered, 0, rendered.getNumSamples(), 0, true, true);
        const int peak = loudestSampleAfter(rendered, 0, 1);
        EXPECT_NEAR(peak / c.rate, c.expectedDelaySeconds, 0.002);
        EXPECT_GT(std::abs(rendered.getSample(0, peak)), 0.05f);
    }
}

TEST_F(RenderTool, BadArgumentsAndFilesFailClearlyWithoutWritingOutput)
{
    const auto in = writeWav("in.wav", impulse(2, 4800), 48000.0, 24);
    const auto out = folder.getChildFile("out.wav");
    const auto notAudio = folder.getChildFile("text.wav");
    ASSERT_TRUE(notAudio.replaceWithText("this is not a wav file"));

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* messagePart;
    };
    const Case cases[] = {
        { { "render", in.getFullPathName(), out.getFullPathName(), "--set", "tme=250" }, 2, "tme" },
        { { "render", in.getFullPathName(), out.getFullPathName(), "--set", "time=abc" }, 2, "time" },
        { { "render", in.getFullPathName(), out.getFullPathName(), "--set", "time=12ms" }, 2, "time" },
        { { "render", in.getFullPathName(), out.getFullPathName(), "--block", "0" }, 2, "--block" },
        { { "render", in.getFullPathName(), out.getFullPathName(), "--tail" }, 2, "--tail" },
        { { "render", in.getFullPathName() }, 2, "OUT" },
        { { "frobnicate" }, 2, "frobnicate" },
        { { "render", folder.getChildFile("missing.wav").getFullPathName(), out.getFullPathName() }, 1, "missing" },
        { { "render", notAudio.getFullPathName(), out.getFullPathName() }, 1, "text.wav" },
        { { "render", in.getFullPathName(), folder.getChildFile("no/such/dir/out.wav").getFullPathName() },
          1,
          "out.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.contains(c.messagePart)) << run.output;
        EXPECT_FALSE(out.exists());
    }
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 2)
        << "no temporary file left behind";
}

// The tool reads the same user preset file as the editor; point the child
// process's home (and so ~/.config) at a temporary folder.
class ToolWithUserPresets : public RenderTool
{
protected:
    void SetUp() override
    {
        RenderTool::SetUp();
        const char* previous = std::getenv("HOME");
        previousHome = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        const auto file = folder.getChildFile(".config/Oxbend Plugins/Warbler/UserPresets.xml");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<WARBLER_USER_PRESETS schemaVersion="13">
  <PRESET name="Dusty Loop" lastSyncDivision="5" squish="1" width="70" jumpVol="100" filterHp="20"
          filterLp="20000" v0="333" v1="40" v2="100" v3="0" v4="0" v5="0" v6="0" v7="0" v8="0"
          v9="0" v10="0" v11="0" v12="0" v13="0"/>
</WARBLER_USER_PRESETS>)"));
    }

    void TearDown() override
    {
        if (previousHome)
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        RenderTool::TearDown();
    }

    std::optional<std::string> previousHome;
};

TEST_F(ToolWithUserPresets, ListsFactoryThenUserPresetsWithTheirMarkers)
{
    const auto run = runTool({ "presets" });
    ASSERT_EQ(run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines(run.output.trim());
    ASSERT_EQ(lines.size(), 38);
    EXPECT_EQ(lines[0], juce::String::fromUTF8("\u25cf 01 HELLO POND"));
    EXPECT_EQ(lines[37], juce::String::fromUTF8("\u25cb Dusty Loop"));
}

TEST_F(ToolWithUserPresets, RenderAppliesAPresetBeforeSingleSettings)
{
    juce::AudioBuffer<float> noise(2, 24000);
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, random.nextFloat() - 0.5f);
    const auto in = writeWav("noise.wav", noise, 48000.0, 32);
    const auto out = folder.getChildFile("out.wav");

    auto renderSamples = [&](const juce::StringArray& extra)
    {
        juce::StringArray args { "render", in.getFullPathName(), out.getFullPathName() };
        args.addArray(extra);
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        juce::AudioBuffer<float> rendered(2, noise.getNumSamples());
        if (auto reader = readWav(out))
            reader->read(&rendered, 0, rendered.getNumSamples(), 0, true, true);
        return rendered;
    };

    // The user preset is fully wet, so its output differs from the input...
    const auto wet = renderSamples({ "--preset", "dusty loop" });
    EXPECT_GT(std::abs(wet.getSample(0, 100) - noise.getSample(0, 100)), 1e-3f);

    // ...and a later --set overrides it: mix 0 passes the input bit for bit.
    const auto dry = renderSamples({ "--preset", "DUSTY LOOP", "--set", "mix=0" });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ(dry.getSample(c, i), noise.getSample(c, i)) << c << ":" << i;

    const auto unknown = runTool(
        { "render", in.getFullPathName(), folder.getChildFile("x.wav").getFullPathName(), "--preset", "99 NOTHING" });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains("99 NOTHING"));
    EXPECT_FALSE(folder.getChildFile("x.wav").exists());
}

TEST_F(ToolWithUserPresets, SnapshotWritesTheWindowAfterPresetAndSettings)
{
    const auto png = folder.getChildFile("window.png");
    const auto run = runTool({ "snapshot", png.getFullPathName(), "--preset", "Dusty Loop", "--set", "sync=4" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto image = juce::PNGImageFormat::loadFrom(png);
    EXPECT_EQ(image.getWidth(), 760);
    EXPECT_EQ(image.getHeight(), 760);

    const auto unknown = runTool({ "snapshot", folder.getChildFile("x.png").getFullPathName(), "--preset", "Nope" });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_FALSE(folder.getChildFile("x.png").exists());
}

TEST_F(RenderTool, ListsTheNineteenParameters)
{
    const auto run = runTool({ "params" });
    ASSERT_EQ(run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines(run.output.trim());
    ASSERT_EQ(lines.size(), 19);
    EXPECT_TRUE(lines[0].startsWith("time\t\"TIME\"\t80 .. 800"));
    EXPECT_TRUE(lines[18].startsWith("jumpVol\t\"Jump Vol\""));
}
