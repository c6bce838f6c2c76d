/*
 * Pins down what a host sees of the processor: the parameter list, the value ranges, the bus
 * layouts, the remembered sync division, the preset name and the tempo used at prepare time. Each
 * test builds its own WarblerProcessor, so nothing carries over from one test to the next. Values
 * appear on two scales: hosts use 0 to 1, while setPlainValue and convertFrom0to1 deal in the
 * parameter's own units. The tempo test depends on call order, since prepareToPlay may only use
 * what an earlier processBlock learned from the play head.
 */
#include "ParameterIds.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "support/PlainValues.h"

#include <gtest/gtest.h>

namespace parameterId = warbler::parameterId;

namespace
{
// Gives access to the normalised side of a parameter (conversions, default, host notification),
// which setPlainValue does not expose.
juce::RangedAudioParameter& param(WarblerProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter(id);
    EXPECT_NE(parameter, nullptr) << id;
    return *parameter;
}
} // namespace

TEST(ParameterSet, NineteenParametersInHostOrderWithTheirNamesAndDefaults)
{
    // Default, start, end and interval are in plain units, not in the host's 0 to 1. An interval
    // of 0 means the range is continuous.
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
        float start;
        float end;
        float interval;
    };
    // The IDs are written out here, not taken from the ID table: hosts and saved projects rely
    // on these exact strings, so a changed ID must fail this test.
    const Expected table[] = {
        { "time", "TIME", 300, 80, 800, 1 },
        { "echo", "REPEATS", 50, 0, 100, 0.1f },
        { "mix", "DRY/WET", 30, 0, 100, 0.1f },
        { "pingPong", "PING PONG", 0, 0, 1, 1 },
        { "memory", "MEMORY", 0, 0, 100, 0.1f },
        { "burn", "BURN", 0, 0, 100, 0.1f },
        { "sync", "SYNC", 0, 0, 8, 1 },
        { "glideDown", "GLIDE DOWN", 0, 0, 1, 1 },
        { "glideUp", "GLIDE UP", 0, 0, 1, 1 },
        { "glideDown2", "GLIDE DOWN TWO", 0, 0, 1, 1 },
        { "glideDown3", "GLIDE DOWN THREE", 0, 0, 1, 1 },
        { "glideUp2", "GLIDE UP TWO", 0, 0, 1, 1 },
        { "glideUp3", "GLIDE UP THREE", 0, 0, 1, 1 },
        { "output", "OUTPUT", 0, -24, 6, 0.1f },
        { "filterHp", "FILTER HIGH PASS", 20, 20, 20000, 0 },
        { "filterLp", "FILTER LOW PASS", 20000, 20, 20000, 0 },
        { "width", "WIDTH", 50, 0, 100, 0.1f },
        { "squish", "SQUISH", 0, 0, 3, 1 },
        { "jumpVol", "Jump Vol", 100, 0, 100, 0.1f },
    };

    WarblerProcessor p;
    const auto& hostParameters = p.getParameters();
    // The loop below indexes the table with the host's parameter index, so differing sizes have to
    // end the test here.
    ASSERT_EQ(hostParameters.size(), (int)std::size(table));

    for (int i = 0; i < hostParameters.size(); ++i)
    {
        // Matching by position rather than by ID makes a reordered layout fail, even when the same
        // parameters are all present.
        const auto& expected = table[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(hostParameters[i]);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(ranged->getParameterID(), expected.id);
        EXPECT_STREQ(warbler::parameterTable[(size_t)i].id, expected.id) << "the parameter table follows the layout";
        EXPECT_EQ(ranged->getVersionHint(), 0);
        // The argument is the maximum length, set well above the longest name so that nothing is
        // cut off.
        EXPECT_EQ(ranged->getName(100), expected.name);
        EXPECT_EQ(ranged->getLabel(), "");
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_EQ(ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, expected.start);
        EXPECT_FLOAT_EQ(range.end, expected.end);
        EXPECT_FLOAT_EQ(range.interval, expected.interval);
        // The default is stored normalised and has to be mapped back: TIME holds (300 - 80) / 720,
        // about 0.306, which converts to 300.
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), expected.defaultValue);
        // A new instance must also start at its defaults, not merely report them.
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getValue()), expected.defaultValue);
    }
}

TEST(ParameterSet, RangesMapHostValuesAsDocumented)
{
    WarblerProcessor p;
    auto& time = param(p, parameterId::time);
    EXPECT_FLOAT_EQ(time.convertFrom0to1(0.0f), 80.0f);
    EXPECT_FLOAT_EQ(time.convertFrom0to1(1.0f), 800.0f);
    EXPECT_FLOAT_EQ(time.getDefaultValue(), (300.0f - 80.0f) / (800.0f - 80.0f));
    // The interval of 1 rounds 123.4 to 123 on the way through the conversions.
    EXPECT_FLOAT_EQ(time.convertFrom0to1(time.convertTo0to1(123.4f)), 123.0f) << "time snaps to whole ms";

    for (const char* id : { parameterId::filterHp, parameterId::filterLp })
    {
        auto& filter = param(p, id);
        EXPECT_FLOAT_EQ(filter.convertFrom0to1(0.0f), 20.0f);
        EXPECT_NEAR(filter.convertFrom0to1(1.0f), 20000.0f, 0.01f);
        // The filter ranges are logarithmic, so the midpoint is the geometric mean of the ends: 20
        // * sqrt(20000 / 20) = 632.456 Hz. A linear range would give 10010.
        EXPECT_NEAR(filter.convertFrom0to1(0.5f), 632.456f, 0.001f);
        // The inverse mapping is ln(v / 20) / ln(1000), since 20000 / 20 = 1000. For 1234.5 that
        // is about 0.597.
        EXPECT_NEAR(filter.convertTo0to1(1234.5f), std::log(1234.5 / 20.0) / std::log(1000.0), 1e-6);
        EXPECT_FLOAT_EQ(filter.convertFrom0to1(filter.convertTo0to1(1234.5f)), 1234.5f) << "continuous";
    }
    EXPECT_FLOAT_EQ(param(p, parameterId::filterLp).getDefaultValue(), 1.0f);

    auto* sync = dynamic_cast<juce::AudioParameterChoice*>(&param(p, parameterId::sync));
    ASSERT_NE(sync, nullptr);
    // The position in this list is the parameter's plain value, so 3 means 1/8 and 5 means 1/4.
    // 1/16 D sits last, at 8, out of musical order; moving it would change what the other numbers
    // select.
    EXPECT_EQ(sync->choices,
              juce::StringArray({ "FREE", "1/32", "1/16", "1/8", "1/8 D", "1/4", "1/4 D", "1/2", "1/16 D" }));
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice&>(param(p, parameterId::squish)).choices,
              juce::StringArray({ "OFF", "SOFT", "SQUISH", "SQUASH" }));
}

TEST(Processor, HostFacingBasics)
{
    WarblerProcessor p;
    EXPECT_EQ(p.getName(), "Newtlark");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 60.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // With a single program, selecting index 3 or renaming program 0 must leave both the index and
    // the name as they were.
    p.setCurrentProgram(3);
    p.changeProgramName(0, "renamed");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    // Before SYNC is ever used the remembered division is 5, which is 1/4 in the SYNC list.
    EXPECT_EQ(p.lastSyncDivision.load(), 5);
    EXPECT_EQ(p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(p.getMainBusNumOutputChannels(), 2);
}

TEST(Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in;
        Set out;
        bool accepted;
    };
    // Input and output must be the same set, and that set must be mono or stereo. The 5.1 row
    // shows that matching alone is not enough, and the disabled rows that neither side may be
    // missing.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    WarblerProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// The remembered division changes only when SYNC moves to a real division. FREE, index 0, leaves
// it alone, so the last choice is still known after syncing is switched off.
TEST(Processor, LastSyncDivisionFollowsSyncButSurvivesFree)
{
    WarblerProcessor p;
    setPlainValue(p.parameters, parameterId::sync, 3);
    EXPECT_EQ(p.lastSyncDivision.load(), 3);
    setPlainValue(p.parameters, parameterId::sync, 0);
    EXPECT_EQ(p.lastSyncDivision.load(), 3);
    // This goes through the host's normalised route instead of a plain value: 1.0 is the top of
    // the 0 to 8 range, so the division becomes 8.
    param(p, parameterId::sync).setValueNotifyingHost(1.0f);
    EXPECT_EQ(p.lastSyncDivision.load(), 8);
    setPlainValue(p.parameters, parameterId::sync, 7);
    EXPECT_EQ(p.lastSyncDivision.load(), 7);
}

TEST(Processor, CurrentPresetNameLivesOnTheStateTree)
{
    WarblerProcessor p;
    p.setCurrentPresetName("07 Night Bus");
    EXPECT_EQ(p.parameters.state.getProperty("currentPresetName").toString(), "07 Night Bus");
    // An empty name removes the property instead of storing an empty one, so the property exists
    // only while a preset is named.
    p.setCurrentPresetName({});
    EXPECT_FALSE(p.parameters.state.hasProperty("currentPresetName"));
}

namespace
{
// A play head that, like a host's, is only valid inside processBlock: a
// question asked at any other time is a failure.
struct AudioCallbackOnlyPlayHead : juce::AudioPlayHead
{
    double bpm = 90.0;
    bool insideProcessBlock = false;
    // Mutable because getPosition is const in the base class but still has to count the calls.
    mutable int questionsOutsideProcessBlock = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!insideProcessBlock)
            ++questionsOutsideProcessBlock;
        PositionInfo info;
        info.setBpm(bpm);
        return info;
    }
};
} // namespace

TEST(Processor, PreparingUsesTheLastKnownTempoWithoutAskingThePlayHead)
{
    WarblerProcessor p;
    AudioCallbackOnlyPlayHead playHead;
    p.setPlayHead(&playHead);
    setPlainValue(p.parameters, parameterId::sync, 5); // 1/4

    p.prepareToPlay(48000.0, 64);
    EXPECT_EQ(playHead.questionsOutsideProcessBlock, 0);
    // A quarter note lasts 60 / 120 = 0.5 seconds.
    EXPECT_DOUBLE_EQ(p.engine.delayTarget, 0.5) << "120 BPM until the host reports a tempo";

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // The flag is raised only around processBlock, the one call during which the processor may ask
    // for the position.
    playHead.insideProcessBlock = true;
    p.processBlock(buffer, midi);
    playHead.insideProcessBlock = false;
    // The block has picked up 90 BPM, so a quarter note is now 60 / 90, about 0.667 seconds.
    EXPECT_DOUBLE_EQ(p.engine.delayTarget, 60.0 / 90.0);

    // Preparing again after the host's tempo has changed tells the two sources apart: asking the
    // play head would give 60 / 150 = 0.4 seconds, while the remembered tempo keeps 0.667. The
    // target is in seconds, so the new sample rate does not alter it.
    playHead.bpm = 150.0;
    p.prepareToPlay(44100.0, 64);
    EXPECT_EQ(playHead.questionsOutsideProcessBlock, 0);
    EXPECT_DOUBLE_EQ(p.engine.delayTarget, 60.0 / 90.0) << "the tempo of the last block";
}
