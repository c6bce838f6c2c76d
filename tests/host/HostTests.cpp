// The built VST3 and LV2 bundles, loaded and driven through JUCE's hosting
// classes as a host application would drive them.
#include "HostedPlugin.h"
#include "support/QuietXErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace newtlark::host;

namespace
{
struct ExpectedParameter
{
    const char* name;
    // Position on the 0 to 1 scale a host sees: TIME at 300 on its 80 to 800 range is 220 / 720 =
    // 0.3056, OUTPUT is 24 / 30 = 0.8.
    float normalisedDefault;
};

// Host order, display names and defaults (normalised) of the nineteen
// parameters.
const ExpectedParameter expectedParameters[] = {
    { "TIME", (300.0f - 80.0f) / (800.0f - 80.0f) },
    { "REPEATS", 0.5f },
    { "DRY/WET", 0.3f },
    { "PING PONG", 0.0f },
    { "MEMORY", 0.0f },
    { "BURN", 0.0f },
    { "SYNC", 0.0f },
    { "GLIDE DOWN", 0.0f },
    { "GLIDE UP", 0.0f },
    { "GLIDE DOWN TWO", 0.0f },
    { "GLIDE DOWN THREE", 0.0f },
    { "GLIDE UP TWO", 0.0f },
    { "GLIDE UP THREE", 0.0f },
    { "OUTPUT", 24.0f / 30.0f },
    { "FILTER HIGH PASS", 0.0f },
    { "FILTER LOW PASS", 1.0f },
    { "WIDTH", 0.5f },
    { "SQUISH", 0.0f },
    { "Jump Vol", 1.0f },
};

// Must match the 250 that setSingleEchoSettings gives TIME, because expectRepeatAtEchoTime
// compares the measured repeat with it.
constexpr double echoTimeSeconds = 0.25;
constexpr double warmUpSeconds = 0.1;
// Block size the echo tests prepare for, so no block they ask for may be larger. processInBlocks
// would not stop that, as it clamps at 8192.
constexpr int maximumBlock = 4096;

const juce::BigInteger stereoBits = 3;

juce::AudioProcessor::BusesLayout layoutOf(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}

// Runs the message loop on the calling thread, which must be JUCE's message thread, so that window
// events and timers are handled before it returns.
void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Fully wet, no repeats after the first and a delay long enough that the
// first repeat stands far apart from the (silent) dry impulse.
void setSingleEchoSettings(juce::AudioPluginInstance& plugin)
{
    // 250 on the 80 to 800 range is 170 / 720 = 0.2361. A failed ASSERT leaves only this function,
    // so the calling test still goes on.
    ASSERT_TRUE(setNormalised(plugin, "TIME", linearNormalised(250.0f, 80.0f, 800.0f)));
    ASSERT_TRUE(setNormalised(plugin, "DRY/WET", 1.0f));
    ASSERT_TRUE(setNormalised(plugin, "REPEATS", 0.0f));
}

// Taken from channel 0 alone. The two repeat fields look only past the impulse, while finite
// covers the whole buffer.
struct ImpulseResult
{
    double repeatSeconds = 0.0; // from the impulse to the loudest output sample
    float repeatPeak = 0.0f;
    bool finite = true;
};

// Warm-up silence (so parameter changes have landed), then one impulse on
// both channels; finds where the first repeat comes out.
ImpulseResult renderImpulse(juce::AudioPluginInstance& plugin, double sampleRate, const BlockSizeSource& blocks,
                            int channels = 2)
{
    // At 48000 Hz the impulse sits at sample 4800 and the buffer ends at 4800 + 20160 = 24960. The
    // 0.42 s after the impulse take in a repeat at 0.25 s but stop before a second one at 0.5 s
    // could be mistaken for it.
    const int impulseAt = (int)std::lround(warmUpSeconds * sampleRate);
    const int length = impulseAt + (int)std::lround(0.42 * sampleRate);
    juce::AudioBuffer<float> audio(channels, length);
    audio.clear();
    for (int ch = 0; ch < channels; ++ch)
        audio.setSample(ch, impulseAt, 1.0f);

    // Works in place: from here on audio holds the plug-in's output, no longer the impulse.
    processInBlocks(plugin, audio, blocks);

    ImpulseResult result;
    int peakIndex = impulseAt;
    for (int i = 0; i < length; ++i)
    {
        // Searching only past impulseAt keeps a dry impulse out of the result, and the strict
        // comparison keeps the earliest of equal peaks. A non-finite sample only clears the flag
        // and cannot become the peak.
        const float value = audio.getSample(0, i);
        if (!std::isfinite(value))
            result.finite = false;
        else if (i > impulseAt && std::abs(value) > result.repeatPeak)
        {
            result.repeatPeak = std::abs(value);
            peakIndex = i;
        }
    }
    // A peak at sample 16800 gives (16800 - 4800) / 48000 = 0.25 s. With silence after the
    // impulse, peakIndex is still impulseAt and the result is 0, which fails the echo time check.
    result.repeatSeconds = (peakIndex - impulseAt) / sampleRate;
    return result;
}

void expectRepeatAtEchoTime(const ImpulseResult& result, const std::string& where)
{
    // Wow, flutter and drift move the read position by well under a
    // millisecond at this delay; the tone filters add a few samples.
    EXPECT_TRUE(result.finite) << where;
    // The tolerance is 72 samples at 48000 Hz and about 33 at 22050 Hz.
    EXPECT_NEAR(result.repeatSeconds, echoTimeSeconds, 0.0015) << where;
    // A floor on the level, so that the loudest sample of near silence does not pass for a repeat.
    EXPECT_GT(result.repeatPeak, 0.05f) << where;
}

class HostedPluginTest : public ::testing::TestWithParam<const char*>
{
protected:
    // Returns a new instance that the caller owns. GoogleTest's ASSERT macros need a void
    // function, so a failed load is only recorded here and each test asserts on the pointer before
    // using it.
    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto plugin = loadPlugin(GetParam(), sampleRate, blockSize, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    bool isVst3() const { return juce::String(GetParam()) == "VST3"; }
};

TEST_P(HostedPluginTest, ReportsNameParametersMidiAndTail)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    EXPECT_EQ(plugin->getName(), "Newtlark");
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_TRUE(plugin->hasEditor());
    // The one program reaches an LV2 host as the bundle's one preset, which
    // must have a name. (JUCE's VST3 host lists programs only for plug-ins
    // with a program-change parameter; Steinberg's validator checks the VST3
    // program list in the validate stage.)
    if (!isVst3())
    {
        ASSERT_EQ(plugin->getNumPrograms(), 1);
        EXPECT_EQ(plugin->getProgramName(0), "Default");
    }

    const auto parameters = pluginParameters(*plugin);
    ASSERT_EQ(parameters.size(), std::size(expectedParameters));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        // An LV2 bundle declares its parameters as an unordered set and
        // JUCE's LV2 host lists them sorted, so only VST3 keeps the order.
        auto* parameter = isVst3() ? parameters[i] : findParameter(*plugin, expected.name);
        ASSERT_NE(parameter, nullptr) << expected.name;
        EXPECT_EQ(parameter->getName(100).toStdString(), std::string(expected.name)) << "parameter " << i;
        EXPECT_NEAR(parameter->getDefaultValue(), expected.normalisedDefault, 1.0e-4f) << expected.name;
        EXPECT_NEAR(parameter->getValue(), expected.normalisedDefault, 1.0e-4f) << expected.name;
    }

    plugin->prepareToPlay(48000.0, 512);
    if (isVst3())
        EXPECT_NEAR(plugin->getTailLengthSeconds(), 60.0, 1.0 / 48000.0);
    else
        // An LV2 bundle has no way to declare a tail; JUCE's host reports 0.
        EXPECT_EQ(plugin->getTailLengthSeconds(), 0.0);
    plugin->releaseResources();
}

TEST_P(HostedPluginTest, AcceptsMatchingLayoutsAndRefusesMonoToStereo)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(layoutOf(stereo, stereo)));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layoutOf(mono, stereo)));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layoutOf(stereo, mono)));

    if (!isVst3())
    {
        // LV2 ports are fixed in the bundle's description: two in, two out.
        EXPECT_FALSE(plugin->checkBusesLayoutSupported(layoutOf(mono, mono)));
        return;
    }

    ASSERT_TRUE(plugin->checkBusesLayoutSupported(layoutOf(mono, mono)));
    // The layout has to change before prepareToPlay, which sets the plug-in up for its current
    // buses. processInBlocks then takes its channel count from the new layout.
    ASSERT_TRUE(plugin->setBusesLayout(layoutOf(mono, mono)));
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 1);

    setSingleEchoSettings(*plugin);
    plugin->prepareToPlay(48000.0, maximumBlock);
    expectRepeatAtEchoTime(renderImpulse(*plugin, 48000.0, fixedBlocks(256), 1), "mono at 48000 Hz");
    plugin->releaseResources();
}

TEST_P(HostedPluginTest, FirstRepeatLandsAtTheDelayForEveryRateAndBlockSize)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto plugin = load(rate, maximumBlock);
        ASSERT_NE(plugin, nullptr);
        setSingleEchoSettings(*plugin);

        for (const int blockSize : { 1, 17, 64, 512, 4096 })
        {
            // Every run starts from a fresh preparation, as after a host's
            // stop and restart.
            plugin->releaseResources();
            plugin->prepareToPlay(rate, maximumBlock);
            expectRepeatAtEchoTime(renderImpulse(*plugin, rate, fixedBlocks(blockSize)),
                                   std::to_string((int)rate) + " Hz, block " + std::to_string(blockSize));
        }

        plugin->releaseResources();
        plugin->prepareToPlay(rate, maximumBlock);
        juce::Random sizes { static_cast<juce::int64>(rate) };
        expectRepeatAtEchoTime(renderImpulse(*plugin, rate, [&sizes] { return 1 + sizes.nextInt(maximumBlock); }),
                               std::to_string((int)rate) + " Hz, varying blocks");
        // No latency for a host to compensate: JUCE's LV2 host takes this from the bundle's
        // latency port after each block, its VST3 host from the plug-in.
        EXPECT_EQ(plugin->getLatencySamples(), 0) << rate << " Hz";
        plugin->releaseResources();
    }
}

TEST_P(HostedPluginTest, ReprepareAtANewSampleRateMidSession)
{
    auto plugin = load(44100.0, maximumBlock);
    ASSERT_NE(plugin, nullptr);
    setSingleEchoSettings(*plugin);

    // The same instance is kept throughout, so a delay length left over from the previous rate
    // would show: 0.25 s is 11025 samples at 44100 Hz but 24000 at 96000 Hz.
    for (const double rate : { 44100.0, 96000.0, 22050.0, 48000.0 })
    {
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails(rate, maximumBlock);
        plugin->prepareToPlay(rate, maximumBlock);
        expectRepeatAtEchoTime(renderImpulse(*plugin, rate, fixedBlocks(480)),
                               "after re-preparing at " + std::to_string((int)rate) + " Hz");
    }
    plugin->releaseResources();
}

TEST_P(HostedPluginTest, RandomAutomationBetweenBlocksKeepsTheOutputFiniteAndBounded)
{
    constexpr double rate = 48000.0;
    constexpr int blocks = 3000;
    auto plugin = load(rate, 512);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(rate, 512);

    const auto parameters = pluginParameters(*plugin);
    // An empty list would leave nextInt below without a valid range.
    ASSERT_FALSE(parameters.empty());

    // The fixed seed makes a failure repeatable. Noise, block sizes and parameter changes all draw
    // from this one generator, so adding or moving a draw changes everything after it.
    juce::Random random(20261220);
    // 3000 * 256 = 768000 samples, or 16 s. Block sizes of 1 to 511 average 256, so the run takes
    // roughly 3000 blocks.
    juce::AudioBuffer<float> audio(2, blocks * 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    processInBlocks(
        *plugin, audio, [&random] { return 1 + random.nextInt(511); },
        [&]
        {
            // Up to three different parameters move before each block, since the same one may be
            // drawn twice. The bypass parameter is not in the list, so the plug-in cannot be
            // switched out of the signal path.
            for (int change = 0; change < 3; ++change)
                parameters[(size_t)random.nextInt((int)parameters.size())]->setValueNotifyingHost(random.nextFloat());
        });

    float peak = 0.0f;
    int nonFinite = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float value = audio.getSample(ch, i);
            if (!std::isfinite(value))
                ++nonFinite;
            else
                peak = std::max(peak, std::abs(value));
        }
    EXPECT_EQ(nonFinite, 0);
    // OUTPUT gives at most +6 dB and the loop is limited; anything near this
    // bound means runaway feedback.
    EXPECT_LT(peak, 16.0f);
    plugin->releaseResources();
}

TEST_P(HostedPluginTest, RestoredStateGivesBitIdenticalOutput)
{
    constexpr double rate = 44100.0;
    auto original = load(rate, 512);
    ASSERT_NE(original, nullptr);

    const std::pair<const char*, float> settings[] = {
        { "TIME", linearNormalised(420.0f, 80.0f, 800.0f) },
        { "REPEATS", 0.7f },
        { "DRY/WET", 0.6f },
        { "PING PONG", 1.0f },
        { "MEMORY", 0.35f },
        { "BURN", 0.4f },
        { "GLIDE UP TWO", 1.0f },
        { "OUTPUT", linearNormalised(-3.0f, -24.0f, 6.0f) },
        { "FILTER HIGH PASS", 0.2f },
        { "FILTER LOW PASS", 0.85f },
        { "WIDTH", 0.8f },
        { "SQUISH", 2.0f / 3.0f },
        { "Jump Vol", 0.6f },
    };
    for (const auto& [name, value] : settings)
        ASSERT_TRUE(setNormalised(*original, name, value)) << name;

    juce::Random random(7);
    juce::AudioBuffer<float> input(2, (int)rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(ch, i, 0.4f * (2.0f * random.nextFloat() - 1.0f));

    // Let the settings reach the plug-in before its state is taken.
    original->prepareToPlay(rate, 512);
    // processInBlocks overwrites its buffer, so each pass gets a copy and input stays intact for
    // the later passes and comparisons.
    auto scratch = input;
    processInBlocks(*original, scratch, fixedBlocks(512));

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load(rate, 512);
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    restored->prepareToPlay(rate, 512);

    // The original still carries echoes of the first pass. Preparing it again lets both instances
    // start the compared pass from a fresh preparation.
    original->releaseResources();
    original->prepareToPlay(rate, 512);

    auto fromOriginal = input;
    auto fromRestored = input;
    processInBlocks(*original, fromOriginal, fixedBlocks(512));
    processInBlocks(*restored, fromRestored, fixedBlocks(512));

    // Samples are compared exactly, without a tolerance, and counted so that a mismatch gives one
    // failure instead of thousands.
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (fromOriginal.getSample(ch, i) != fromRestored.getSample(ch, i))
                ++differing;
    EXPECT_EQ(differing, 0);

    // The settings took effect at all: the output is not the input.
    EXPECT_GT(std::abs(fromOriginal.getSample(0, 30000) - input.getSample(0, 30000)) +
                  std::abs(fromOriginal.getSample(1, 31000) - input.getSample(1, 31000)),
              0.0f);

    // If both instances had lost the same setting, their audio would still match, so the restored
    // values are also checked against the ones set above.
    for (size_t i = 0; i < std::size(settings); ++i)
        EXPECT_NEAR(findParameter(*restored, settings[i].first)->getValue(), settings[i].second, 2.0e-3f)
            << settings[i].first;
}

// Plays blocks on a thread of its own, as a host's audio thread does.
class AudioThread
{
public:
    // The plug-in must already be prepared for stereo blocks of 512 and must outlive this object.
    // The thread starts in the constructor's body, once the atomics that run() uses are
    // initialised.
    explicit AudioThread(juce::AudioPluginInstance& pluginToRun) : plugin(pluginToRun)
    {
        worker = std::thread([this] { run(); });
    }

    // The flag has to be cleared before join(), which would otherwise wait forever. The block in
    // progress is finished first, so the plug-in is no longer being called when this returns.
    ~AudioThread()
    {
        running = false;
        worker.join();
    }

    int blocksDone() const { return blocks.load(); }
    bool allFinite() const { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(3);
        while (running)
        {
            // processBlock overwrites the buffer, so it is filled with new noise for each block.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
            plugin.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        finite = false;
            ++blocks;
            // A block of 512 samples lasts about 10.7 ms at 48000 Hz, so a 2 ms pause still lets
            // blocks come faster than real time without taking up a whole core.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioPluginInstance& plugin;
    // Atomic because the test's thread and the worker share these three. Once finite turns false
    // it stays false.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread worker;
};

void openAndCloseEditor(juce::AudioPluginInstance& plugin, int cycle)
{
    // The caller owns the editor that createEditorIfNeeded returns. It must be gone before the
    // next cycle asks for a new one.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr) << "cycle " << cycle;
    editor->setTopLeftPosition(40 + cycle, 40);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    // X keeps a single error handler per process, and opening or closing a window may replace it,
    // so it is installed again after both steps.
    installQuietXErrorHandler();
    pumpMessages(150);

    EXPECT_EQ(editor->getWidth(), 760) << "cycle " << cycle;
    EXPECT_EQ(editor->getHeight(), 760) << "cycle " << cycle;

    // Destroyed before the last pump, so that messages left by closing the window are handled
    // within this cycle.
    editor.reset();
    installQuietXErrorHandler();
    pumpMessages(30);
}

TEST_P(HostedPluginTest, EditorOpensAndClosesRepeatedlyAlsoWhileAudioRuns)
{
    auto plugin = load(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);

    for (int cycle = 0; cycle < 6; ++cycle)
        openAndCloseEditor(*plugin, cycle);

    {
        // The inner scope joins the audio thread before releaseResources() is called below.
        AudioThread audio(*plugin);
        // REPEATS steps through quarters: cycle 6 sets 1 / 4 = 0.25, cycle 9 sets 1.0 and cycle 10
        // starts again at 0.
        for (int cycle = 6; cycle < 16; ++cycle)
        {
            openAndCloseEditor(*plugin, cycle);
            // Host automation from the message thread while the window is
            // shut and audio keeps running.
            setNormalised(*plugin, "REPEATS", (float)(cycle % 5) / 4.0f);
        }
        // Without a finished block, allFinite() would be true merely by its initial value.
        EXPECT_GT(audio.blocksDone(), 0);
        EXPECT_TRUE(audio.allFinite());
    }
    plugin->releaseResources();
}

// The last argument names the instances after the format, such as ".../VST3", where GoogleTest
// would use an index.
INSTANTIATE_TEST_SUITE_P(Formats, HostedPluginTest, ::testing::Values("VST3", "LV2"),
                         [](const auto& info) { return std::string(info.param); });
} // namespace
