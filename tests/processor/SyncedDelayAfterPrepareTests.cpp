// Preparing cannot ask the host's play head, so the first block brings the tempo. A synced delay must then sound from
// its first sample exactly as if the tempo had been known when preparing: no crossfade from the old tempo's time.
#include "ProcessorTestHelpers.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetRecall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace parameterId = warbler::parameterId;

namespace
{
using Settings = std::function<void(WarblerProcessor&)>;

struct Case
{
    const char* name;
    double bpm;
    double sampleRate;
    int channels;
    int blockSize;
    Settings settings;
    double delaySeconds; // the synced delay at this tempo, from the division's length in quarter notes
};

Settings synced(int syncIndex, float echo = 45.0f)
{
    return [=](WarblerProcessor& p)
    {
        setPlainValue(p.parameters, parameterId::sync, (float)syncIndex);
        setPlainValue(p.parameters, parameterId::echo, echo);
        setPlainValue(p.parameters, parameterId::mix, 60.0f);
    };
}

// The place of `sync` among a factory row's values (time, echo, mix, pingPong, memory, burn, sync, ...).
constexpr int syncValue = 6;

const warbler::FactoryPreset& firstSyncedFactoryPreset()
{
    for (const auto& row : warbler::factoryPresets)
        if (row.values[syncValue] >= 1.0f)
            return row;
    ADD_FAILURE() << "no synced factory preset";
    return warbler::factoryPresets[0];
}

Settings factoryPreset(const warbler::FactoryPreset& row)
{
    return [&row](WarblerProcessor& p) { warbler::applyPreset(p.presetTarget(), warbler::makePreset(row)); };
}

void useLayout(WarblerProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(p.setBusesLayout(layout));
}

// A noise burst, then a tone: every repeat of the burst shows where the delay reads.
dsptest::StereoBuffer testSignal(size_t frames, double sampleRate)
{
    auto left = dsptest::noise(frames, 0.6f, 17u);
    auto right = dsptest::noise(frames, 0.6f, 18u);
    const auto tone = dsptest::sine(frames, 330.0, sampleRate, 0.3f);
    const size_t burst = (size_t)(0.01 * sampleRate);
    for (size_t i = burst; i < frames; ++i)
    {
        left[i] = tone[i];
        right[i] = 0.5f * tone[i];
    }
    return { left, right };
}

// Long enough for two repeats and at least a tenth of a second.
size_t framesFor(const Case& c)
{
    return (size_t)((std::max(0.1, 2.2 * c.delaySeconds) + 0.02) * c.sampleRate);
}

std::vector<float> renderBlocks(WarblerProcessor& p, const Case& c, size_t frames)
{
    auto signal = testSignal(frames, c.sampleRate);
    if (c.channels == 2)
    {
        dsptest::processInBlocks(p, signal, c.blockSize);
        signal.left.insert(signal.left.end(), signal.right.begin(), signal.right.end());
        return signal.left;
    }
    juce::MidiBuffer midi;
    for (size_t start = 0; start < frames; start += (size_t)c.blockSize)
    {
        const auto n = std::min((size_t)c.blockSize, frames - start);
        float* channel[] = { signal.left.data() + start };
        juce::AudioBuffer<float> block(channel, 1, (int)n);
        p.processBlock(block, midi);
    }
    return signal.left;
}

// The reference: a processor whose last known tempo already was the host's when it was prepared.
std::vector<float> renderPreparedAtTempo(const Case& c, size_t frames)
{
    WarblerProcessor p;
    useLayout(p, c.channels);
    dsptest::TempoPlayHead playHead;
    playHead.bpm = c.bpm;
    p.setPlayHead(&playHead);
    c.settings(p);
    p.lastBpm = c.bpm;
    p.prepareToPlay(c.sampleRate, c.blockSize);
    EXPECT_DOUBLE_EQ(p.engine.delayTarget, c.delaySeconds) << c.name;
    return renderBlocks(p, c, frames);
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs((double)a[i] - (double)b[i]));
    return worst;
}

bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<Case> cases()
{
    const auto& preset = firstSyncedFactoryPreset();
    const double presetQuarters[] = { 0.0, 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 0.375 };
    return {
        { "1/32 at 300 BPM", 300.0, 48000.0, 2, 512, synced(1), 0.2 * 0.125 },
        { "1/8 D at 100 BPM", 100.0, 44100.0, 2, 256, synced(4), 0.6 * 0.75 },
        { "1/16 D at 174 BPM, 96 kHz, block 1", 174.0, 96000.0, 2, 1, synced(8), 60.0 / 174.0 * 0.375 },
        { "1/4 D at 90 BPM, mono, block 37", 90.0, 48000.0, 1, 37, synced(6, 70.0f), 60.0 / 90.0 * 1.5 },
        { "1/2 at 75 BPM, every feature on", 75.0, 48000.0, 2, 480,
          [](WarblerProcessor& p)
          {
              dsptest::setEveryFeatureOn(p);
              setPlainValue(p.parameters, parameterId::sync, 7.0f);
              setPlainValue(p.parameters, parameterId::mix, 70.0f);
          },
          60.0 / 75.0 * 2.0 },
        { "a synced factory preset at 110 BPM", 110.0, 48000.0, 2, 512, factoryPreset(preset),
          60.0 / 110.0 * presetQuarters[(int)preset.values[syncValue]] },
    };
}
} // namespace

TEST(SyncedDelayAfterPrepare, FirstBlockSoundsAsIfPreparedAtTheHostTempo)
{
    for (const auto& c : cases())
    {
        const auto frames = framesFor(c);
        const auto reference = renderPreparedAtTempo(c, frames);
        ASSERT_GT(dsptest::peak(reference, 0, reference.size()), 0.05) << c.name;

        // What the host does: the play head already has the tempo, but preparing uses 120 BPM, the last it knew.
        auto renderAfterPrepare = [&](bool settle)
        {
            WarblerProcessor p;
            useLayout(p, c.channels);
            dsptest::TempoPlayHead playHead;
            playHead.bpm = c.bpm;
            p.setPlayHead(&playHead);
            c.settings(p);
            p.prepareToPlay(c.sampleRate, c.blockSize);
            p.delayAwaitsHostTempo = settle;
            return renderBlocks(p, c, frames);
        };

        EXPECT_TRUE(bitIdentical(renderAfterPrepare(true), reference)) << c.name;
        // Without the settling the first repeats would come at the 120 BPM time: the case shows the fault.
        EXPECT_GT(largestDifference(renderAfterPrepare(false), reference), 1e-6) << c.name;
    }
}

TEST(SyncedDelayAfterPrepare, PreparingAgainAfterATempoChangeStartsAtTheNewTempo)
{
    for (const auto& c : cases())
    {
        const auto frames = framesFor(c);
        const auto reference = renderPreparedAtTempo(c, frames);

        WarblerProcessor p;
        useLayout(p, c.channels);
        dsptest::TempoPlayHead playHead;
        playHead.bpm = 133.0;
        p.setPlayHead(&playHead);
        c.settings(p);
        p.prepareToPlay(c.sampleRate, c.blockSize);
        renderBlocks(p, c, (size_t)(0.05 * c.sampleRate));
        ASSERT_EQ(p.lastBpm, 133.0);

        // The host changes its tempo while stopped and prepares again (a new rate, an offline export).
        playHead.bpm = c.bpm;
        p.prepareToPlay(c.sampleRate, c.blockSize);
        EXPECT_TRUE(bitIdentical(renderBlocks(p, c, frames), reference)) << c.name;
    }
}

// Hosts may send an empty block first; the tempo it brings is the one the first samples use.
TEST(SyncedDelayAfterPrepare, EmptyBlocksBeforeTheFirstAudioDoNotUseUpTheSettling)
{
    const auto c = cases().front();
    const auto frames = framesFor(c);
    const auto reference = renderPreparedAtTempo(c, frames);

    WarblerProcessor p;
    dsptest::TempoPlayHead playHead;
    p.setPlayHead(&playHead);
    c.settings(p);
    p.prepareToPlay(c.sampleRate, c.blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi); // no tempo yet
    playHead.bpm = c.bpm;
    p.processBlock(empty, midi);
    EXPECT_TRUE(bitIdentical(renderBlocks(p, c, frames), reference));
}

// Only the first block after preparing settles; a tempo change while playing crossfades over 40 ms as before.
TEST(SyncedDelayAfterPrepare, LaterTempoChangesKeepTheirCrossfade)
{
    WarblerProcessor p;
    dsptest::TempoPlayHead playHead;
    playHead.bpm = 100.0;
    p.setPlayHead(&playHead);
    synced(5)(p); // 1/4
    p.prepareToPlay(48000.0, 64);
    dsptest::StereoBuffer block { std::vector<float>(64, 0.1f), std::vector<float>(64, 0.1f) };
    dsptest::processInBlocks(p, block, 64);
    EXPECT_DOUBLE_EQ(p.engine.fadeTo, 0.6);
    EXPECT_EQ(p.engine.fadePosition, 1.0);

    playHead.bpm = 150.0;
    dsptest::processInBlocks(p, block, 64);
    EXPECT_DOUBLE_EQ(p.engine.fadeFrom, 0.6);
    EXPECT_DOUBLE_EQ(p.engine.fadeTo, 0.4);
    // 64 of the 1920 steps of a 40 ms crossfade at 48 kHz.
    EXPECT_NEAR(p.engine.fadePosition, 64.0 / 1920.0, 1e-12);

    // Preparing again settles at once.
    playHead.bpm = 80.0;
    p.prepareToPlay(48000.0, 64);
    dsptest::processInBlocks(p, block, 64);
    EXPECT_DOUBLE_EQ(p.engine.fadeFrom, 0.75);
    EXPECT_DOUBLE_EQ(p.engine.fadeTo, 0.75);
    EXPECT_EQ(p.engine.fadePosition, 1.0);
}
