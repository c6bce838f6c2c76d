#pragma once

#include "ParameterTable.h"
#include "dsp/LinearRamp.h"
#include "dsp/TapeEcho.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The plug-in instance: parameter tree, echo engine, saved state and the
// host-facing operations.
class WarblerProcessor : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    // The parameter tree's atomic values, one per parameter, in layout order.
    // Fetched once so the audio thread never looks parameters up by ID: the
    // place of an ID in the table is found while compiling.
    struct RawParameterValues
    {
        std::array<std::atomic<float>*, warbler::parameterCount> values {};

        template <const char* const& id> std::atomic<float>* get() const
        {
            constexpr auto index = warbler::parameterIndex(id);
            return values[index];
        }
    };

    static constexpr int stateSchemaVersion = 13;
    static constexpr int defaultSyncDivision = warbler::defaultRememberedSyncDivision;
    static constexpr int minSyncDivision = warbler::firstSyncDivision;
    static constexpr int maxSyncDivision = warbler::lastSyncDivision;

    WarblerProcessor();
    ~WarblerProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Names the preset last applied or saved; travels with the saved state as
    // the tree property "currentPresetName". An empty name removes it. Safe
    // against the state functions on any thread (never call from the audio
    // thread: it takes a lock).
    void setCurrentPresetName(const juce::String& name);
    // The stored preset name (empty when none), read under the same lock.
    juce::String getCurrentPresetName() const;

    // The parameter tree, the remembered division and the preset name: all that preset
    // recall, capture, SAVE and DELETE may touch.
    warbler::PresetTarget presetTarget();

    // The user presets a window shows and changes, kept in `userFile`. Made when a window
    // first asks and kept here, not in the window, so that a SAVE or DELETE the file could
    // not take yet outlives the window that made it (a library for another file replaces
    // this one, which then makes its last attempt). Message thread only.
    warbler::PresetLibrary& userPresetLibrary(const juce::File& userFile);
    // Starts retrying the library's pending changes once a second on the message thread,
    // until the file has them all. While a window is open it does the retrying itself
    // through `retry` (so it can refresh its menu); nullptr hands the retrying back.
    void retryPendingPresetChangesSoon();
    void setPendingPresetRetry(std::function<void()> retry);

    // Maps the parameters onto the engine; called by processBlock, where the
    // host's play head may be asked for the tempo.
    void update();

    juce::AudioProcessorValueTreeState parameters;

    // The echo engine; only the audio thread touches it after preparation.
    warbler::TapeEcho engine;

    double lastBpm = 120.0;
    // Set by prepareToPlay, cleared by the first block that processes audio. Preparing may not ask the play head,
    // so that block brings the host's tempo and puts a synced delay straight at it, as if it had been prepared there.
    bool delayAwaitsHostTempo = false;
    // Last tempo-synced division (1 = "1/32" .. 8 = "1/16 D"), kept while sync
    // is "FREE" so switching sync back on can return to it.
    std::atomic<std::int32_t> lastSyncDivision { defaultSyncDivision };

    RawParameterValues raw;

    // Ramped OUTPUT level applied after the engine (20 ms per change).
    warbler::LinearRamp outputGain;

private:
    // Guards the state tree's root (its properties, and the tree itself while
    // a restore swaps it) between naming, saving and restoring, which hosts
    // may call from different threads. JUCE's own tree lock covers only its
    // copy and swap, not a property written on the root. Recursive, because
    // a restore notifies listeners that may name a preset on the same thread.
    // The audio thread never takes it.
    juce::CriticalSection presetNameLock;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // update() with the tempo from `hostPlayHead`; without one (nullptr) the
    // last known tempo is used.
    void updateEngineControls(juce::AudioPlayHead* hostPlayHead);

    // On the first block with audio after a prepare: a synced delay goes straight to the time this block set.
    void settleDelayAfterPrepare();

    void writeMissingParameterValues(juce::ValueTree& state) const;
    void replaceNonFiniteValues(juce::ValueTree& state) const;

    void retryPendingPresetChanges();

    // Declared last among the preset members, so the timer stops before the library goes
    // (and makes its last attempt at what is still pending).
    std::unique_ptr<warbler::PresetLibrary> presetLibrary;
    std::function<void()> windowPresetRetry;
    juce::TimedCallback presetRetryTimer { [this] { retryPendingPresetChanges(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WarblerProcessor)
};
