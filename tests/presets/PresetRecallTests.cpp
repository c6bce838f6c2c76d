#include "PluginProcessor.h"
#include "PresetFileFixture.h"
#include "presets/PresetRecall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using warbler::Preset;

// Records what the host would see: value changes and gesture edges, by parameter ID.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostLog() override { processor.removeListener(this); }

    juce::String idOf(int index) const
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]))
            return parameter->getParameterID();
        return "?";
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back("set " + idOf(index));
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<juce::String> events;
};

float plain(const WarblerProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

juce::String currentName(const WarblerProcessor& processor)
{
    return processor.parameters.state.getProperty("currentPresetName").toString();
}

const Preset& factory(const warbler::PresetList& list, int number)
{
    return list.getReference(number - 1);
}

TEST(PresetRecall, SetsMainValuesWithoutGesturesThenTheRestInOneGestureEach)
{
    WarblerProcessor processor;
    HostLog log(processor);

    warbler::PresetRecallHooks hooks;
    hooks.squishApplied = [&] { log.events.push_back("hook squish"); };
    hooks.timingApplied = [&]
    {
        log.events.push_back("hook timing");
        EXPECT_EQ(processor.lastSyncDivision.load(), 6); // already stored
        EXPECT_TRUE(currentName(processor).isEmpty());   // not yet named
    };
    const auto presets = warbler::makePresetList({});
    warbler::applyPreset(processor, factory(presets, 11), hooks);

    std::vector<juce::String> expected;
    for (auto* id : warbler::presetValueParameterIds)
        expected.push_back(juce::String("set ") + id);
    expected.insert(expected.end(), { "begin squish", "set squish", "end squish", "hook squish" });
    for (auto* id : { "width", "jumpVol", "filterHp", "filterLp" })
        expected.insert(expected.end(),
                        { juce::String("begin ") + id, juce::String("set ") + id, juce::String("end ") + id });
    expected.push_back("hook timing");
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(currentName(processor), "11 LANTERN SWING");
}

TEST(PresetRecall, EveryFactoryPresetLandsOnTheParameters)
{
    const auto presets = warbler::makePresetList({});
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.name);
        WarblerProcessor processor;
        processor.parameters.getParameter("jumpVol")->setValueNotifyingHost(0.25f);
        processor.parameters.getParameter("output")->setValueNotifyingHost(1.0f);
        warbler::applyPreset(processor, preset);

        for (int j = 0; j < warbler::numPresetValues; ++j)
        {
            const auto* id = warbler::presetValueParameterIds[(size_t)j];
            EXPECT_NEAR(plain(processor, id), preset.values[(size_t)j], 1.0e-3) << id;
        }
        EXPECT_EQ(plain(processor, "output"), 0.0f);
        EXPECT_EQ(plain(processor, "jumpVol"), 100.0f);
        EXPECT_EQ(plain(processor, "squish"), static_cast<float>(preset.squish));
        EXPECT_NEAR(plain(processor, "width"), preset.width, 1.0e-3);
        EXPECT_NEAR(plain(processor, "filterHp"), preset.filterHp, preset.filterHp * 1.0e-4);
        EXPECT_NEAR(plain(processor, "filterLp"), preset.filterLp, preset.filterLp * 1.0e-4);
        EXPECT_EQ(processor.lastSyncDivision.load(), preset.lastSyncDivision);
        EXPECT_EQ(currentName(processor), preset.name);
    }
}

TEST(PresetRecall, NamedFactoryPresetsSetTheirCharacteristicValues)
{
    const auto presets = warbler::makePresetList({});
    WarblerProcessor processor;

    warbler::applyPreset(processor, factory(presets, 5));
    EXPECT_EQ(plain(processor, "width"), 0.0f);
    EXPECT_EQ(plain(processor, "squish"), 2.0f);

    warbler::applyPreset(processor, factory(presets, 35));
    EXPECT_EQ(plain(processor, "filterHp"), 20.0f);
    EXPECT_EQ(plain(processor, "filterLp"), 20000.0f);
    EXPECT_EQ(plain(processor, "squish"), 0.0f);

    warbler::applyPreset(processor, factory(presets, 7));
    EXPECT_EQ(plain(processor, "sync"), 8.0f);
    EXPECT_EQ(processor.lastSyncDivision.load(), 8);

    warbler::applyPreset(processor, factory(presets, 32));
    EXPECT_EQ(plain(processor, "echo"), 0.0f);
    EXPECT_EQ(plain(processor, "memory"), 100.0f);
    EXPECT_EQ(plain(processor, "sync"), 0.0f);
    EXPECT_EQ(processor.lastSyncDivision.load(), 5);
}

TEST(PresetRecall, RememberedDivisionComesFromThePresetNotFromSync)
{
    WarblerProcessor processor;
    Preset preset;
    preset.name = "Free but remembers";
    preset.values[0] = 300.0f;
    preset.values[warbler::syncValueIndex] = 3.0f; // moving sync to 3 makes the processor remember 3 ...
    preset.lastSyncDivision = 7;                   // ... but the preset's own memory wins
    warbler::applyPreset(processor, preset);
    EXPECT_EQ(processor.lastSyncDivision.load(), 7);

    for (const auto& [stored, expected] : { std::pair { 0, 1 }, std::pair { -4, 1 }, std::pair { 12, 8 } })
    {
        preset.lastSyncDivision = stored;
        warbler::applyPreset(processor, preset);
        EXPECT_EQ(processor.lastSyncDivision.load(), expected) << stored;
    }
}

TEST(PresetRecall, ValuesOutsideTheRangesAreClampedAndNonFiniteOnesSkipped)
{
    WarblerProcessor processor;
    Preset wild;
    wild.name = "Hand edited";
    wild.values = { 5000.0f, -20.0f, 250.0f, 7.0f, 100.0f, 50.0f, 42.0f, 0, 0, 0, 0, 0, 0, 99.0f };
    wild.width = 250.0f;
    wild.jumpVol = -1.0f;
    wild.filterHp = 1.0f;
    wild.filterLp = 1.0e9f;
    wild.squish = 17;
    warbler::applyPreset(processor, wild);
    EXPECT_EQ(plain(processor, "time"), 800.0f);
    EXPECT_EQ(plain(processor, "echo"), 0.0f);
    EXPECT_EQ(plain(processor, "mix"), 100.0f);
    EXPECT_EQ(plain(processor, "pingPong"), 1.0f);
    EXPECT_EQ(plain(processor, "sync"), 8.0f);
    EXPECT_EQ(plain(processor, "output"), 6.0f);
    EXPECT_EQ(plain(processor, "width"), 100.0f);
    EXPECT_EQ(plain(processor, "jumpVol"), 0.0f);
    EXPECT_NEAR(plain(processor, "filterHp"), 20.0f, 1.0e-3);
    EXPECT_NEAR(plain(processor, "filterLp"), 20000.0f, 1.0e-1);
    EXPECT_EQ(plain(processor, "squish"), 3.0f);

    auto broken = wild;
    broken.values[0] = std::numeric_limits<float>::quiet_NaN();
    broken.width = std::numeric_limits<float>::infinity();
    warbler::applyPreset(processor, broken);
    EXPECT_EQ(plain(processor, "time"), 800.0f);
    EXPECT_EQ(plain(processor, "width"), 100.0f);
}

TEST(PresetCapture, ReadsTheCurrentSettingsAndTheSyncDivision)
{
    WarblerProcessor processor;
    const auto presets = warbler::makePresetList({});
    warbler::applyPreset(processor, factory(presets, 9));
    processor.parameters.getParameter("jumpVol")->setValueNotifyingHost(0.4f);

    auto captured = warbler::captureCurrentPreset(processor, "Mine");
    EXPECT_EQ(captured.name, "Mine");
    EXPECT_FALSE(captured.factory);
    EXPECT_EQ(captured.values, factory(presets, 9).values);
    EXPECT_EQ(captured.squish, 2);
    EXPECT_EQ(captured.width, 88.0f);
    EXPECT_NEAR(captured.jumpVol, 40.0f, 1.0e-3);
    EXPECT_NEAR(captured.filterHp, 260.0f, 0.05f);
    EXPECT_NEAR(captured.filterLp, 7200.0f, 0.5f);
    EXPECT_EQ(captured.lastSyncDivision, 4); // sync is 4

    // In free time the remembered division is saved instead.
    processor.parameters.getParameter("sync")->setValueNotifyingHost(0.0f);
    processor.lastSyncDivision.exchange(6);
    EXPECT_EQ(warbler::captureCurrentPreset(processor).lastSyncDivision, 6);
    EXPECT_TRUE(warbler::captureCurrentPreset(processor).name.isEmpty());
}

using PresetRoundTrip = PresetFileTest;

TEST_F(PresetRoundTrip, SavedSettingsComeBackInAnotherInstance)
{
    WarblerProcessor source;
    warbler::applyPreset(source, warbler::makePreset(warbler::factoryPresets[30]));
    source.parameters.getParameter("time")->setValueNotifyingHost(0.5f);
    source.parameters.getParameter("jumpVol")->setValueNotifyingHost(0.3f);
    const auto change = warbler::saveUserPreset(file, warbler::captureCurrentPreset(source, ""));
    ASSERT_TRUE(change.written());
    EXPECT_EQ(change.name, "USER 1");

    WarblerProcessor target;
    const auto list = warbler::makePresetList(warbler::readUserPresets(file));
    const auto index = warbler::findPresetIndex(list, change.name);
    ASSERT_EQ(index, warbler::numFactoryPresets + change.index);
    warbler::applyPreset(target, list[index]);

    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_NEAR(plain(target, id.toRawUTF8()), plain(source, id.toRawUTF8()), 1.0e-2) << id;
    }
    EXPECT_EQ(target.lastSyncDivision.load(), source.lastSyncDivision.load());
    EXPECT_EQ(currentName(target), "USER 1");
}
} // namespace
