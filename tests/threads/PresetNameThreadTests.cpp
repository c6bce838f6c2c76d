// A host saving and restoring the state on a thread of its own while the open window, its
// timer running, names presets (recall, SAVE) and reads the stored name (each window opening).
// Under ThreadSanitizer (label "tsan") any unguarded access to the state tree's root shows as a
// data race; in the plain build the name and the state still have to stay consistent.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

juce::TextButton* findButton(juce::Component& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

juce::ComboBox* findPresetBox(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            return box;
    return nullptr;
}

TEST(ThreadsWithWindow, NamingAndReadingPresetNamesWhileAHostThreadSavesAndRestores)
{
    const auto folder = makePrivateTestFolder("newtlark-threads-test");
    ASSERT_TRUE(folder.isDirectory());
    const WarblerEditor::ScopedUserPresetFile scopedFile(folder.getChildFile("UserPresets.xml"));

    WarblerProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    std::atomic<bool> hostRunning { true };
    std::atomic<int> hostRounds { 0 };
    std::atomic<bool> everyStateReadable { true };
    std::thread host(
        [&]
        {
            juce::MemoryBlock state;
            while (hostRunning)
            {
                state.reset();
                processor.getStateInformation(state);
                if (state.getSize() <= 9)
                    everyStateReadable = false;
                processor.setStateInformation(state.getData(), (int)state.getSize());
                ++hostRounds;
            }
        });

    // Let the host get going, so every step below overlaps its saving and restoring.
    while (hostRounds.load() < 2)
        std::this_thread::yield();

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto namingStep = [&](int step)
    {
        processor.setCurrentPresetName(step % 5 == 0 ? juce::String() : "NAMED " + juce::String(step));
        (void)processor.getCurrentPresetName();

        if (step % 40 == 0)
        {
            // Opening a window reads the stored name to select its entry.
            processor.editorBeingDeleted(editor.get());
            editor.reset(processor.createEditorIfNeeded());
        }
        if (step % 25 == 0)
        {
            findPresetBox(*editor)->setSelectedId(1 + step % 37, juce::sendNotificationSync); // recall
            findButton(*editor, "SAVE")->onClick();
        }
    };

    // The steps run between the window's timer ticks and the parameter tree's own, as they
    // would in a host's message loop.
    for (int step = 0; step < 400; ++step)
    {
        namingStep(step);
        runMessagesUntil([] { return false; }, 1);
    }

    hostRunning = false;
    host.join();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    folder.deleteRecursively();

    EXPECT_GT(hostRounds.load(), 10);
    EXPECT_TRUE(everyStateReadable);

    // With the host gone, a name set now is the one saved.
    processor.setCurrentPresetName("LAST");
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("currentPresetName"), "LAST");
}
} // namespace
