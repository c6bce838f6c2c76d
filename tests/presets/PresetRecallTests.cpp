/*
 * Tests both directions between a Preset and the processor: applyPreset writes a preset through a
 * PresetTarget, and captureCurrentPreset reads the live settings back into one. The target bundles
 * the parameters, the remembered sync division and the functions that set and get the preset name,
 * so a recall can run on a real processor or on a hand-built stand. The tests cover the order of
 * host events, the values that arrive, how bad input is handled, and a full trip through the file
 * into a second processor.
 */
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "PresetFileFixture.h"
#include "presets/PresetRecall.h"
#include "support/HostRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace parameterId = warbler::parameterId;

namespace
{
using warbler::Preset;

// Reads the value in the parameter's own units, such as 40 for jumpVol, whereas
// setValueNotifyingHost takes the normalised 0 to 1 form, 0.4 for the same setting.
float plain(const WarblerProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

juce::String currentName(const WarblerProcessor& processor)
{
    return processor.parameters.state.getProperty("currentPresetName").toString();
}

// Takes the number shown in the preset's name, which counts from 1, so 11 is the row at index 10.
const Preset& factory(const warbler::PresetList& list, int number)
{
    return list.getReference(number - 1);
}

// The recall runs on a bare target (no window, no processor behind the name), so the host's
// events, the two refresh points and the naming all land in one log.
TEST(PresetRecall, SetsMainValuesWithoutGesturesThenTheRestInOneGestureEachAndNamesLast)
{
    WarblerProcessor processor;
    HostRecorder host(processor, HostRecorder::Values::hidden);
    // Starts at 1 so that the 6 seen inside the timing hook can only have been stored by the
    // recall, before it called the hook.
    std::atomic<std::int32_t> division { 1 };
    // The name setter here only writes to the log and leaves the processor's state alone, which is
    // why the property is still empty at the end.
    const warbler::PresetTarget target { processor.parameters, division,
                                         [&](const juce::String& name)
                                         { host.events.push_back("name " + name.toStdString()); },
                                         [] { return juce::String(); } };

    warbler::PresetRecallHooks hooks;
    hooks.squishApplied = [&] { host.events.push_back("hook squish"); };
    hooks.timingApplied = [&]
    {
        host.events.push_back("hook timing");
        EXPECT_EQ(division.load(), 6); // already stored
    };
    const auto presets = warbler::makePresetList({});
    warbler::applyPreset(target, factory(presets, 11), hooks);

    std::vector<std::string> expected;
    // The main values appear as bare value events in the order of the id table, with no begin or
    // end around them.
    for (auto* id : warbler::presetValueParameterIds)
        expected.push_back(std::string(id) + " value");
    // The squish hook runs as soon as its own gesture closes, before width and the others are
    // touched. The timing hook waits until every parameter is set.
    expected.insert(expected.end(), { "squish begin", "squish value", "squish end", "hook squish" });
    for (const std::string id :
         { parameterId::width, parameterId::jumpVol, parameterId::filterHp, parameterId::filterLp })
        expected.insert(expected.end(), { id + " begin", id + " value", id + " end" });
    expected.insert(expected.end(), { "hook timing", "name 11 LANTERN SWING" });
    // Comparing the whole log pins the order and also fails on any extra or repeated event.
    EXPECT_EQ(host.events, expected);
    EXPECT_TRUE(currentName(processor).isEmpty()) << "only the target's name setter names the preset";
}

TEST(PresetRecall, EveryFactoryPresetLandsOnTheParameters)
{
    const auto presets = warbler::makePresetList({});
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.name);
        // A new processor for each preset keeps a value left by the previous one from hiding a
        // setting that the recall missed.
        WarblerProcessor processor;
        // Both parameters are moved off the values expected below (100 for jumpVol, 0 for output),
        // so the checks pass only if the recall really writes them.
        processor.parameters.getParameter(parameterId::jumpVol)->setValueNotifyingHost(0.25f);
        processor.parameters.getParameter(parameterId::output)->setValueNotifyingHost(1.0f);
        warbler::applyPreset(processor.presetTarget(), preset);

        for (int j = 0; j < warbler::numPresetValues; ++j)
        {
            const auto* id = warbler::presetValueParameterIds[(size_t)j];
            EXPECT_NEAR(plain(processor, id), preset.values[(size_t)j], 1.0e-3) << id;
        }
        EXPECT_EQ(plain(processor, parameterId::output), 0.0f);
        EXPECT_EQ(plain(processor, parameterId::jumpVol), 100.0f);
        EXPECT_EQ(plain(processor, parameterId::squish), static_cast<float>(preset.squish));
        EXPECT_NEAR(plain(processor, parameterId::width), preset.width, 1.0e-3);
        // The filter tolerance grows with the frequency, since one fixed margin wouldn't suit a
        // range from 20 to 20000: 260 may be off by 0.026 and 7200 by 0.72.
        EXPECT_NEAR(plain(processor, parameterId::filterHp), preset.filterHp, preset.filterHp * 1.0e-4);
        EXPECT_NEAR(plain(processor, parameterId::filterLp), preset.filterLp, preset.filterLp * 1.0e-4);
        EXPECT_EQ(processor.lastSyncDivision.load(), preset.lastSyncDivision);
        EXPECT_EQ(currentName(processor), preset.name);
    }
}

TEST(PresetRecall, RememberedDivisionComesFromThePresetNotFromSync)
{
    WarblerProcessor processor;
    Preset preset;
    preset.name = "Free but remembers";
    preset.values[0] = 300.0f;
    preset.values[warbler::syncValueIndex] = 3.0f; // moving sync to 3 makes the processor remember 3 ...
    preset.lastSyncDivision = 7;                   // ... but the preset's own memory wins
    warbler::applyPreset(processor.presetTarget(), preset);
    EXPECT_EQ(processor.lastSyncDivision.load(), 7);

    // The remembered division is limited to 1 through 8, so 0 and -4 become 1 and 12 becomes 8.
    // Sync is still 3 in this preset, so neither result can have come from it.
    for (const auto& [stored, expected] : { std::pair { 0, 1 }, std::pair { -4, 1 }, std::pair { 12, 8 } })
    {
        preset.lastSyncDivision = stored;
        warbler::applyPreset(processor.presetTarget(), preset);
        EXPECT_EQ(processor.lastSyncDivision.load(), expected) << stored;
    }
}

TEST(PresetRecall, ValuesOutsideTheRangesAreClampedAndNonFiniteOnesSkipped)
{
    WarblerProcessor processor;
    Preset wild;
    wild.name = "Hand edited";
    // Each value lies outside its range or inside it on purpose, and those outside must stop at
    // the nearer end: time 5000 at 800, echo -20 at 0. The fields below do the same, with width
    // 250 stopping at 100 and squish 17 at 3.
    wild.values = { 5000.0f, -20.0f, 250.0f, 7.0f, 100.0f, 50.0f, 42.0f, 0, 0, 0, 0, 0, 0, 99.0f };
    wild.width = 250.0f;
    wild.jumpVol = -1.0f;
    wild.filterHp = 1.0f;
    wild.filterLp = 1.0e9f;
    wild.squish = 17;
    warbler::applyPreset(processor.presetTarget(), wild);
    EXPECT_EQ(plain(processor, parameterId::time), 800.0f);
    EXPECT_EQ(plain(processor, parameterId::echo), 0.0f);
    EXPECT_EQ(plain(processor, parameterId::mix), 100.0f);
    EXPECT_EQ(plain(processor, parameterId::pingPong), 1.0f);
    EXPECT_EQ(plain(processor, parameterId::sync), 8.0f);
    EXPECT_EQ(plain(processor, parameterId::output), 6.0f);
    EXPECT_EQ(plain(processor, parameterId::width), 100.0f);
    EXPECT_EQ(plain(processor, parameterId::jumpVol), 0.0f);
    EXPECT_NEAR(plain(processor, parameterId::filterHp), 20.0f, 1.0e-3);
    EXPECT_NEAR(plain(processor, parameterId::filterLp), 20000.0f, 1.0e-1);
    EXPECT_EQ(plain(processor, parameterId::squish), 3.0f);

    // Applied to the same processor, which still holds the clamped results. A NaN has no nearer
    // end to stop at, so time must keep the 800 left by the first recall.
    auto broken = wild;
    broken.values[0] = std::numeric_limits<float>::quiet_NaN();
    broken.width = std::numeric_limits<float>::infinity();
    warbler::applyPreset(processor.presetTarget(), broken);
    EXPECT_EQ(plain(processor, parameterId::time), 800.0f);
    EXPECT_EQ(plain(processor, parameterId::width), 100.0f);
}

TEST(PresetCapture, ReadsTheCurrentSettingsAndTheSyncDivision)
{
    WarblerProcessor processor;
    const auto presets = warbler::makePresetList({});
    warbler::applyPreset(processor.presetTarget(), factory(presets, 9));
    // Changed after the recall, which had set it to 100, so a captured 40 shows that the capture
    // reads the live parameter and not the preset last applied.
    processor.parameters.getParameter(parameterId::jumpVol)->setValueNotifyingHost(0.4f);

    auto captured = warbler::captureCurrentPreset(processor.parameters, processor.lastSyncDivision, "Mine");
    EXPECT_EQ(captured.name, "Mine");
    EXPECT_FALSE(captured.factory);
    // Compared exactly, without a tolerance: a factory preset's main values must survive being
    // applied and captured again unchanged.
    EXPECT_EQ(captured.values, factory(presets, 9).values);
    EXPECT_EQ(captured.squish, 2);
    EXPECT_EQ(captured.width, 88.0f);
    EXPECT_NEAR(captured.jumpVol, 40.0f, 1.0e-3);
    EXPECT_NEAR(captured.filterHp, 260.0f, 0.05f);
    EXPECT_NEAR(captured.filterLp, 7200.0f, 0.5f);
    EXPECT_EQ(captured.lastSyncDivision, 4); // sync is 4

    // In free time the remembered division is saved instead.
    processor.parameters.getParameter(parameterId::sync)->setValueNotifyingHost(0.0f);
    // With sync at 0 there is no current division to store, so the second argument is used. The 6
    // differs from the earlier 4, which rules out a leftover. Leaving out the name gives an empty
    // one.
    const auto free = warbler::captureCurrentPreset(processor.parameters, 6);
    EXPECT_EQ(free.lastSyncDivision, 6);
    EXPECT_TRUE(free.name.isEmpty());
}

using PresetRoundTrip = PresetFileTest;

TEST_F(PresetRoundTrip, SavedSettingsComeBackInAnotherInstance)
{
    WarblerProcessor source;
    warbler::applyPreset(source.presetTarget(), warbler::makePreset(warbler::factoryPresets[30]));
    // Moves two settings off the factory preset, so the trip is made with values of the user's own
    // as well as stock ones.
    source.parameters.getParameter(parameterId::time)->setValueNotifyingHost(0.5f);
    source.parameters.getParameter(parameterId::jumpVol)->setValueNotifyingHost(0.3f);
    // The capture is given no name, so saveUserPreset chooses the first free one and reports it in
    // the returned change. The lookup below has to use that name.
    const auto change =
        warbler::saveUserPreset(file, warbler::captureCurrentPreset(source.parameters, source.lastSyncDivision));
    ASSERT_TRUE(change.written());
    EXPECT_EQ(change.name, "USER 1");

    WarblerProcessor target;
    const auto list = warbler::makePresetList(warbler::readUserPresets(file));
    const auto index = warbler::findPresetIndex(list, change.name);
    // change.index counts among the user presets only, so the factory count is added to get the
    // row in the full list: 37 + 0 = 37.
    ASSERT_EQ(index, warbler::numFactoryPresets + change.index);
    warbler::applyPreset(target.presetTarget(), list[index]);

    // Goes through the processor's whole parameter list and not just the ids a preset is known to
    // hold. The cast below relies on each one being a RangedAudioParameter.
    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_NEAR(plain(target, id.toRawUTF8()), plain(source, id.toRawUTF8()), 1.0e-2) << id;
    }
    // The remembered division is kept outside the parameters, so the loop above doesn't cover it.
    EXPECT_EQ(target.lastSyncDivision.load(), source.lastSyncDivision.load());
    EXPECT_EQ(currentName(target), "USER 1");
}
} // namespace
