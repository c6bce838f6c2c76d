// The processor used the way hosts use it: audio on its own thread while the
// message thread (and a second host thread) automate parameters, save and
// restore the state, name presets and open and close the editor. Run under
// ThreadSanitizer (scripts/test does, label "tsan") these tests show data
// races; in the plain build they still check that audio stays finite and the
// state stays consistent.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The host's audio thread: blocks of noise, as fast as it can go, until
// stopped. Counts blocks and remembers whether anything non-finite came out.
class AudioThread
{
public:
    explicit AudioThread(WarblerProcessor& processorToRun) : processor(processorToRun)
    {
        worker = std::thread([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    // Waits until the audio thread has played at least `count` more blocks,
    // so every step of the message-thread script overlaps real processing.
    void waitForBlocks(int count) const
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target && running)
            std::this_thread::yield();
    }

    int blocksPlayed() const { return blocks.load(); }
    bool allFinite() const { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random(11);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, 0.4f * (2.0f * random.nextFloat() - 1.0f));
            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        finite = false;
            ++blocks;
        }
    }

    WarblerProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread worker;
};

void automateRandomly(WarblerProcessor& processor, juce::Random& random, int changes)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < changes; ++i)
    {
        auto* parameter = parameters[random.nextInt(parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(random.nextFloat());
        parameter->endChangeGesture();
    }
}

struct PreparedProcessor : ::testing::Test
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
    }

    WarblerProcessor processor;
};

using Threads = PreparedProcessor;

TEST_F(Threads, AutomationStateAndPresetNamesWhileAudioRuns)
{
    juce::Random random(1);
    juce::MemoryBlock savedAtStart;
    processor.getStateInformation(savedAtStart);

    AudioThread audio(processor);
    for (int step = 0; step < 150; ++step)
    {
        automateRandomly(processor, random, 4);

        juce::MemoryBlock state;
        processor.getStateInformation(state);
        ASSERT_GT(state.getSize(), 9u);
        processor.setStateInformation(state.getData(), (int)state.getSize());

        processor.setCurrentPresetName(step % 3 == 0 ? juce::String() : "PRESET " + juce::String(step));
        (void)processor.lastSyncDivision.load();

        if (step % 10 == 0)
            processor.setStateInformation(savedAtStart.getData(), (int)savedAtStart.getSize());
        audio.waitForBlocks(1);
    }
    audio.stop();

    EXPECT_GT(audio.blocksPlayed(), 150);
    EXPECT_TRUE(audio.allFinite());
    const int division = processor.lastSyncDivision.load();
    EXPECT_GE(division, WarblerProcessor::minSyncDivision);
    EXPECT_LE(division, WarblerProcessor::maxSyncDivision);
}

// Hosts may automate from a thread of their own (or from the audio thread)
// while the message thread saves and restores.
TEST_F(Threads, AutomationFromASecondHostThreadDuringSaveAndRestore)
{
    AudioThread audio(processor);
    std::atomic<bool> automating { true };
    std::thread automation(
        [&]
        {
            juce::Random random(2);
            while (automating)
            {
                automateRandomly(processor, random, 2);
                std::this_thread::yield();
            }
        });

    for (int step = 0; step < 100; ++step)
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), (int)state.getSize());
        audio.waitForBlocks(1);
    }

    automating = false;
    automation.join();
    audio.stop();
    EXPECT_TRUE(audio.allFinite());
}

TEST_F(Threads, EditorOpensAndClosesWhileAudioAndAutomationRun)
{
    juce::Random random(3);
    AudioThread audio(processor);

    for (int cycle = 0; cycle < 8; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        automateRandomly(processor, random, 6);
        processor.setCurrentPresetName("EDITOR " + juce::String(cycle));

        // A paint reads every control the way the window does on screen.
        if (cycle % 4 == 0)
            (void)editor->createComponentSnapshot(editor->getLocalBounds());

        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), (int)state.getSize());
        audio.waitForBlocks(2);

        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }
    audio.stop();
    EXPECT_TRUE(audio.allFinite());
}
} // namespace
