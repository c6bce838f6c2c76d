/*
 * Runs a WarblerProcessor through its prepare and block callbacks and checks both the audio and
 * the engine fields that the parameters end up in. The usual path is to set plain parameter values
 * and the play head's tempo, then prepare or process, and only then read the engine, because a
 * parameter change reaches the engine at one of those two calls. Values set before preparing are
 * in force at once, while later changes may ramp or glide, so the order of calls is part of what
 * is tested. The remaining tests cover mono and odd buffers, non-finite values, the CPU's denormal
 * mode and the choice of kernel.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// Guards the control-register test near the end of the file; where it stays undefined, the #if
// there evaluates to 0 and that test is left out of the build.
#define NEWTLARK_TEST_MXCSR 1
#endif

using dsptest::StereoBuffer;

namespace parameterId = warbler::parameterId;

namespace
{
constexpr double fs48 = 48000.0;
constexpr int blockSize = 512;

// GoogleTest builds a new fixture for each test, so no delay content, tempo or parameter value
// carries over from one test to the next.
struct AudioCallback : ::testing::Test
{
    WarblerProcessor processor;
    dsptest::TempoPlayHead playHead;

    // Only the play head is attached here. Preparing is left to the test, since some need
    // parameters set first and one needs a processor that was never prepared.
    void SetUp() override { processor.setPlayHead(&playHead); }

    void prepare(double rate = fs48) { processor.prepareToPlay(rate, blockSize); }

    // Feeds silence and discards the result, for tests that only look at processor state
    // afterwards. The length may exceed blockSize: 48000 samples make 93 full blocks and one of
    // 384.
    void processOnce(int numSamples = blockSize)
    {
        StereoBuffer silence { std::vector<float>((size_t)numSamples), std::vector<float>((size_t)numSamples) };
        dsptest::processInBlocks(processor, silence, blockSize);
    }
};

// Sizes are compared first so that memcmp cannot read past the shorter vector. Comparing bytes is
// stricter than ==, as it tells -0.0 from 0.0, and it also lets equal NaN patterns match.
bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

// There is deliberately no prepare() here. Processing works in place, so the copy has to be taken
// before the call.
TEST_F(AudioCallback, UnpreparedProcessBlockPassesAudioThrough)
{
    StereoBuffer signal { dsptest::noise(2048, 0.5f, 3u), dsptest::noise(2048, 0.5f, 4u) };
    const auto original = signal;
    dsptest::processInBlocks(processor, signal, blockSize);
    EXPECT_TRUE(bitIdentical(signal.left, original.left));
    EXPECT_TRUE(bitIdentical(signal.right, original.right));
}

TEST_F(AudioCallback, SyncedDivisionsFollowTheHostTempo)
{
    struct Case
    {
        float syncIndex;
        double bpm;
        double expectedSeconds;
    };
    // The indices do not run strictly by length, because 1/16 D comes after 1/2. The two limited
    // rows would otherwise be 4 s (index 7 at 30 BPM) and 0.0075 s (index 1 at 1000 BPM).
    const Case cases[] = {
        { 5, 120.0, 0.5 },    // 1/4
        { 8, 120.0, 0.1875 }, // 1/16 D sits last
        { 2, 120.0, 0.125 },  // 1/16
        { 4, 120.0, 0.375 },  // 1/8 D
        { 1, 300.0, 0.025 },  // 1/32
        { 7, 120.0, 1.0 },    // 1/2
        { 7, 30.0, 3.0 },     // held at the 3 s limit
        { 6, 100.0, 0.9 },    // 1/4 D
        { 1, 1000.0, 0.02 },  // held at the 20 ms limit
    };
    prepare();
    // One processor goes through all rows, so each row also shows that the target follows a change
    // of tempo or division within a single block.
    for (const auto& c : cases)
    {
        playHead.bpm = c.bpm;
        setPlainValue(processor.parameters, parameterId::sync, c.syncIndex);
        processOnce();
        EXPECT_TRUE(processor.engine.synced);
        EXPECT_NEAR(processor.engine.delayTarget, c.expectedSeconds, 1e-12) << c.syncIndex << " at " << c.bpm;
        EXPECT_EQ(processor.lastSyncDivision.load(), (int)c.syncIndex);
    }
}

// Sync index 5 is one quarter note, so the delay target is simply 60 / bpm and shows directly
// which tempo the processor is using.
TEST_F(AudioCallback, MissingOrInvalidTempoKeepsTheLastValidOne)
{
    setPlainValue(processor.parameters, parameterId::sync, 5.0f);
    playHead.bpm.reset();
    prepare();
    EXPECT_EQ(processor.engine.delayTarget, 0.5) << "120 BPM until the host reports a tempo";

    playHead.bpm = 90.0;
    processOnce();
    EXPECT_NEAR(processor.engine.delayTarget, 60.0 / 90.0, 1e-12);

    // 1 BPM is positive and finite yet must be refused as well. If it were accepted, the quarter
    // note would last 60 s and be held at 3 s, not stay at 0.667 s.
    for (double bad :
         { 0.0, 1.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        playHead.bpm = bad;
        processOnce();
        EXPECT_NEAR(processor.engine.delayTarget, 60.0 / 90.0, 1e-12) << bad;
    }
    // A play head that reports no tempo and, further down, no play head at all are separate paths;
    // both must fall back to the remembered 90 BPM.
    playHead.bpm.reset();
    processOnce();
    EXPECT_EQ(processor.lastBpm, 90.0);

    processor.setPlayHead(nullptr);
    processOnce();
    EXPECT_NEAR(processor.engine.delayTarget, 60.0 / 90.0, 1e-12);
}

// While synced, the free time of 420 ms stays set but unused. On leaving sync, the glide has to
// start from the delay being heard, or the jump would be audible.
TEST_F(AudioCallback, FreeTimeAndLeavingSyncStartsTheGlideFromTheSyncedTime)
{
    playHead.bpm = 120.0;
    setPlainValue(processor.parameters, parameterId::time, 420.0f);
    prepare();
    EXPECT_FALSE(processor.engine.synced);
    EXPECT_NEAR(processor.engine.delayTarget, 0.42, 1e-12);

    setPlainValue(processor.parameters, parameterId::sync, 7.0f); // 1/2 = 1 s
    // A full second of audio lets the move to the synced time finish before sync is switched off
    // again.
    processOnce(48000);
    EXPECT_EQ(processor.engine.fadeTo, 1.0);
    EXPECT_EQ(processor.lastSyncDivision.load(), 7);

    setPlainValue(processor.parameters, parameterId::sync, 0.0f);
    // A single sample is enough to pick up the change while the glide has hardly moved. A start
    // from the free time would leave delayCurrent near 0.42, well below the 0.9 checked here.
    processOnce(1);
    EXPECT_EQ(processor.lastSyncDivision.load(), 7) << "FREE keeps the last division";
    EXPECT_FALSE(processor.engine.synced);
    // One sample of glide from 1 s toward 0.42 s, not from 0.42 s.
    EXPECT_GT(processor.engine.delayCurrent, 0.9);
}

// Percentages become fractions, so 25 gives 0.25, while the squish choice stays an integer and the
// ping-pong switch becomes 0.0 or 1.0. Since the values are set before preparing, the current
// values must already equal their targets.
TEST_F(AudioCallback, ParametersMapOntoTheEngine)
{
    setPlainValue(processor.parameters, parameterId::echo, 50.0f);
    setPlainValue(processor.parameters, parameterId::mix, 100.0f);
    setPlainValue(processor.parameters, parameterId::memory, 25.0f);
    setPlainValue(processor.parameters, parameterId::burn, 70.0f);
    setPlainValue(processor.parameters, parameterId::jumpVol, 40.0f);
    setPlainValue(processor.parameters, parameterId::squish, 2.0f);
    setPlainValue(processor.parameters, parameterId::width, 80.0f);
    setPlainValue(processor.parameters, parameterId::pingPong, 1.0f);
    prepare();
    const auto& e = processor.engine;
    EXPECT_NEAR(e.echoTarget, 0.5, 1e-7);
    EXPECT_EQ(e.echoCurrent, e.echoTarget) << "no fade-in after preparation";
    EXPECT_NEAR(e.mixTarget, 1.0, 1e-7);
    EXPECT_NEAR(e.memoryTarget, 0.25, 1e-7);
    EXPECT_NEAR(e.burnTarget, 0.7, 1e-6);
    EXPECT_NEAR(e.glideDepth, 0.4, 1e-6);
    EXPECT_EQ(e.squishMode, 2);
    EXPECT_NEAR(e.widthTarget, 0.8, 1e-6);
    EXPECT_EQ(e.widthCurrent, e.widthTarget);
    EXPECT_EQ(e.pingPongTarget, 1.0);
    EXPECT_EQ(e.pingPongCurrent, 1.0);
}

// The pairs fix a complete order: down3, down2, up3, up2, down, up, from strongest to weakest. It
// is not the order of the mode numbers, as mode 2 wins over mode 6.
TEST_F(AudioCallback, GlideButtonsFoldIntoOneModeWithAFixedPriority)
{
    struct Case
    {
        std::vector<const char*> on;
        int mode;
    };
    const Case cases[] = {
        { {}, 0 },
        { { parameterId::glideDown }, 1 },
        { { parameterId::glideDown2 }, 2 },
        { { parameterId::glideDown3 }, 3 },
        { { parameterId::glideUp }, 4 },
        { { parameterId::glideUp2 }, 5 },
        { { parameterId::glideUp3 }, 6 },
        { { parameterId::glideUp, parameterId::glideDown }, 1 },
        { { parameterId::glideDown, parameterId::glideUp2 }, 5 },
        { { parameterId::glideUp2, parameterId::glideUp3 }, 6 },
        { { parameterId::glideUp3, parameterId::glideDown2 }, 2 },
        { { parameterId::glideDown2, parameterId::glideDown3, parameterId::glideUp3 }, 3 },
    };
    const char* all[] = { parameterId::glideDown,  parameterId::glideUp,  parameterId::glideDown2,
                          parameterId::glideDown3, parameterId::glideUp2, parameterId::glideUp3 };
    prepare();
    for (const auto& c : cases)
    {
        // The processor is shared by all rows, so the buttons are cleared first; one left on from
        // the previous row could outrank those under test.
        for (const char* id : all)
            setPlainValue(processor.parameters, id, 0.0f);
        for (const char* id : c.on)
            setPlainValue(processor.parameters, id, 1.0f);
        processOnce(1);
        EXPECT_EQ(processor.engine.glideMode, c.mode);
    }
}

// High-pass at 2000 Hz and low-pass at 500 Hz have crossed, so both move to sqrt(2000 * 500) =
// 1000 Hz. The cached logarithm has to match the adjusted frequency, not the one that was set.
TEST_F(AudioCallback, CrossedFilterThumbsMeetInTheirGeometricMiddle)
{
    setPlainValue(processor.parameters, parameterId::filterHp, 2000.0f);
    setPlainValue(processor.parameters, parameterId::filterLp, 500.0f);
    prepare();
    EXPECT_NEAR(processor.engine.hpFrequency, 1000.0, 1e-3);
    EXPECT_NEAR(processor.engine.lpFrequency, 1000.0, 1e-3);
    EXPECT_EQ(processor.engine.hpLogFrequency, std::log(processor.engine.hpFrequency));

    // Thumbs that have not crossed must come through exactly, with no rounding from the geometric
    // mean.
    setPlainValue(processor.parameters, parameterId::filterHp, 20.0f);
    setPlainValue(processor.parameters, parameterId::filterLp, 20000.0f);
    processOnce(1);
    EXPECT_EQ(processor.engine.hpFrequency, 20.0);
    EXPECT_EQ(processor.engine.lpFrequency, 20000.0);
}

TEST_F(AudioCallback, NonFiniteParameterValuesMapToSafeValuesAndNeverReachTheOutput)
{
    prepare();
    setPlainValue(processor.parameters, parameterId::mix, 100.0f);
    dsptest::setEveryFeatureOn(processor);
    // Running on healthy values first means the bad ones hit an engine that is already in motion.
    processOnce(4800);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf })
    {
        // Storing straight into the raw values bypasses the parameters' own range handling, so the
        // processor's mapping is the only thing left to catch them.
        for (auto* value : processor.raw.values)
            value->store(bad);

        StereoBuffer signal { dsptest::noise(9600, 0.5f, 5u), dsptest::noise(9600, 0.5f, 6u) };
        // The input carries a NaN and an infinity too, so the output check covers bad audio as
        // well as bad parameters. The processor is kept between rounds, so anything non-finite
        // lodged in its state would show up later.
        signal.left[100] = nan;
        signal.right[200] = inf;
        dsptest::processInBlocks(processor, signal, blockSize);
        for (size_t i = 0; i < signal.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(signal.left[i]) && std::isfinite(signal.right[i])) << bad << " at " << i;

        // NaN and both infinities lead to the same fallbacks. Clamping alone would not do that:
        // positive infinity would land on the upper delay limit instead of 0.02 s.
        const auto& e = processor.engine;
        EXPECT_FALSE(e.synced);
        EXPECT_EQ(e.delayTarget, 0.02);
        EXPECT_EQ(e.echoTarget, 0.0);
        EXPECT_EQ(e.glideDepth, 1.0);
        EXPECT_EQ(e.widthTarget, 0.5);
        EXPECT_EQ(e.squishMode, 0);
        EXPECT_EQ(e.hpFrequency, 20.0);
        EXPECT_EQ(e.lpFrequency, 20000.0);
    }
}

TEST_F(AudioCallback, OutputLevelRampsOverTwentyMillisecondsAndIsSilentAtMinus100dB)
{
    setPlainValue(processor.parameters, parameterId::mix, 0.0f); // the engine then returns the input exactly
    prepare();
    // At 48 kHz the ramp takes 960 steps, so the 2048-sample buffers below contain the whole ramp
    // and a settled stretch after it.
    const int rampSteps = (int)std::floor(fs48 * 0.02);
    EXPECT_EQ(processor.outputGain.lengthInSteps, rampSteps);

    StereoBuffer ones { std::vector<float>(2048, 1.0f), std::vector<float>(2048, 1.0f) };
    dsptest::processInBlocks(processor, ones, blockSize);
    EXPECT_EQ(ones.left.back(), 1.0f) << "0 dB passes at unity";

    setPlainValue(processor.parameters, parameterId::output, -6.0f);
    const float target = std::pow(10.0f, 0.05f * -6.0f);
    StereoBuffer ramp { std::vector<float>(2048, 1.0f), std::vector<float>(2048, 1.0f) };
    dsptest::processInBlocks(processor, ramp, blockSize);
    // The gain advances before it is applied, so sample n carries n + 1 steps: sample 0 has
    // already moved once, sample 480 has 481 steps, and sample 959 is the last. The middle check
    // is looser because the rounding of the repeated additions builds up.
    const float step = (target - 1.0f) / (float)rampSteps;
    EXPECT_NEAR(ramp.left[0], 1.0f + step, 1e-6f);
    EXPECT_NEAR(ramp.left[(size_t)rampSteps / 2], 1.0f + step * (float)(rampSteps / 2 + 1), 1e-4f);
    EXPECT_GT(ramp.left[(size_t)rampSteps - 2], target);
    EXPECT_EQ(ramp.left[(size_t)rampSteps - 1], target) << "the last step lands exactly on the target";
    EXPECT_EQ(ramp.left.back(), target);
    EXPECT_EQ(ramp.right[(size_t)rampSteps - 1], target);

    // By the decibel formula -100 dB would be a gain of 0.00001, so the exact zero expected below
    // shows that this level is treated as silence.
    processor.raw.get<parameterId::output>()->store(-100.0f);
    StereoBuffer quiet { std::vector<float>(4096, 1.0f), std::vector<float>(4096, 1.0f) };
    dsptest::processInBlocks(processor, quiet, blockSize);
    EXPECT_EQ(quiet.left.back(), 0.0f);
    EXPECT_EQ(quiet.right.back(), 0.0f);

    // Re-preparing snaps the level without a ramp.
    setPlainValue(processor.parameters, parameterId::output, -12.0f);
    prepare();
    EXPECT_EQ(processor.outputGain.current, std::pow(10.0f, 0.05f * -12.0f));
    EXPECT_EQ(processor.outputGain.remainingSteps, 0);
}

// The engine limits its rate to 8000 to 384000 Hz, but the ramp is counted from the rate the host
// gave: 1 MHz gives 20000 steps, where the limited rate would give 7680.
TEST_F(AudioCallback, OutputRampLengthComesFromTheUnclampedHostRate)
{
    prepare(1.0e6);
    EXPECT_EQ(processor.engine.sampleRate, 384000.0);
    EXPECT_EQ(processor.outputGain.lengthInSteps, 20000);
    // A rate of zero gives a ramp of no steps, although the engine runs at 8000 Hz. At that rate
    // 48000 samples hold 6 s, twice the longest delay.
    prepare(0.0);
    EXPECT_EQ(processor.engine.sampleRate, 8000.0);
    EXPECT_EQ(processor.engine.mainLines[0].size(), 48000u);
    EXPECT_EQ(processor.engine.feedbackLines[0].size(), 24164u);
    EXPECT_EQ(processor.outputGain.lengthInSteps, 0);
    // Nothing is asserted about this block; it is there to run the zero-length ramp through the
    // callback.
    processOnce();
}

TEST_F(AudioCallback, PreparingTwiceGivesBitIdenticalOutput)
{
    playHead.bpm = 120.0;
    setPlainValue(processor.parameters, parameterId::mix, 60.0f);
    dsptest::setEveryFeatureOn(processor);

    // The second call prepares a processor that has already run. Any delay content, smoothing or
    // modulation phase that survives prepare() makes the two renders differ.
    auto render = [&]
    {
        prepare();
        StereoBuffer signal { dsptest::noise(96000, 0.4f, 9u), dsptest::sine(96000, 220.0, fs48, 0.4f) };
        dsptest::processInBlocks(processor, signal, blockSize);
        return signal;
    };
    const auto first = render();
    const auto second = render();
    EXPECT_TRUE(bitIdentical(first.left, second.left));
    EXPECT_TRUE(bitIdentical(first.right, second.right));
}

// 250 ms at 48 kHz is 12000 samples. The peak search starts at index 1 to skip the place of the
// impulse itself, and the 20-sample tolerance allows for small shifts of the peak.
TEST_F(AudioCallback, ImpulseFirstRepeatThroughTheProcessor)
{
    setPlainValue(processor.parameters, parameterId::mix, 100.0f);
    setPlainValue(processor.parameters, parameterId::echo, 0.0f);
    setPlainValue(processor.parameters, parameterId::time, 250.0f);
    prepare();
    StereoBuffer signal { dsptest::impulse(24000, 0.5f, 0), dsptest::impulse(24000, 0.5f, 0) };
    dsptest::processInBlocks(processor, signal, blockSize);
    EXPECT_NEAR((double)dsptest::indexOfPeak(signal.left, 1, signal.left.size()), 12000.0, 20.0);
    EXPECT_NEAR((double)dsptest::indexOfPeak(signal.right, 1, signal.right.size()), 12000.0, 20.0);
}

// The layout has to be set before preparing. Width 100 and ping-pong on are requested on purpose,
// and the engine must still get the neutral 0.5 and 0.0.
TEST(AudioCallbackMono, MonoLayoutIgnoresWidthAndPingPongAndProcessesChannelZero)
{
    WarblerProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(processor.setBusesLayout(mono));
    setPlainValue(processor.parameters, parameterId::width, 100.0f);
    setPlainValue(processor.parameters, parameterId::pingPong, 1.0f);
    setPlainValue(processor.parameters, parameterId::mix, 100.0f);
    setPlainValue(processor.parameters, parameterId::echo, 0.0f);
    processor.prepareToPlay(fs48, blockSize);
    EXPECT_EQ(processor.engine.widthTarget, 0.5);
    EXPECT_EQ(processor.engine.pingPongTarget, 0.0);

    std::vector<float> samples = dsptest::impulse(24000, 0.5f, 0);
    juce::MidiBuffer midi;
    // The blocks are cut by hand because the shared helper is used with stereo buffers. The
    // AudioBuffer only refers to the vector's memory, so the output lands in samples; the last
    // block has 448 samples.
    for (size_t start = 0; start < samples.size(); start += blockSize)
    {
        float* channels[] = { samples.data() + start };
        juce::AudioBuffer<float> block(channels, 1, (int)std::min<size_t>(blockSize, samples.size() - start));
        processor.processBlock(block, midi);
    }
    // The time parameter is never set here, so this relies on its default of 300 ms, which puts
    // the repeat near sample 14400, inside the window checked next.
    EXPECT_NEAR((double)dsptest::indexOfPeak(samples, 1, samples.size()), 0.3 * fs48, 20.0);
    EXPECT_GT(dsptest::peak(samples, 14000, 15000), 0.2);
}

// Counterpart of the mono test: with the default stereo layout the same two settings must reach
// the engine.
TEST_F(AudioCallback, StereoOutputUsesWidthAndPingPong)
{
    setPlainValue(processor.parameters, parameterId::width, 100.0f);
    setPlainValue(processor.parameters, parameterId::pingPong, 1.0f);
    prepare();
    EXPECT_EQ(processor.engine.widthTarget, 1.0);
    EXPECT_EQ(processor.engine.pingPongTarget, 1.0);
}

TEST_F(AudioCallback, OddBuffersAreHandledAndExtraChannelsLeftUntouched)
{
    setPlainValue(processor.parameters, parameterId::mix, 100.0f);
    prepare();
    juce::MidiBuffer midi;
    // The event is added before the empty buffer is processed, which shows that MIDI is cleared
    // even when there are no samples to handle.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);

    juce::AudioBuffer<float> empty(2, 0);
    processor.processBlock(empty, midi);
    EXPECT_TRUE(midi.isEmpty()) << "the plug-in makes no MIDI";

    // A buffer with samples but no channels only has to be survived, so nothing is checked
    // afterwards.
    juce::AudioBuffer<float> none(0, 64);
    processor.processBlock(none, midi);

    juce::AudioBuffer<float> three(3, 256);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            three.setSample(ch, i, 0.25f);
    processor.processBlock(three, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(three.getSample(2, i), 0.25f);
    EXPECT_EQ(three.getSample(0, 10), 0.0f) << "fully wet, nothing repeated yet";
}

#if NEWTLARK_TEST_MXCSR
namespace
{
// Records the floating-point control register at the moment the processor asks for the tempo, which happens
// inside processBlock.
struct ControlRegisterProbe : juce::AudioPlayHead
{
    // Mutable because getPosition() is const. It starts at 0, so if the play head were never
    // asked, the mode-bit checks would fail instead of passing by accident.
    mutable unsigned seen = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        seen = _mm_getcsr();
        // The position holds no tempo, so the processor carries on with its fallback tempo.
        return PositionInfo {};
    }
};
} // namespace

TEST(AudioCallbackFloatingPoint, FlushToZeroAndDenormalsAreZeroHoldForTheBlockOnly)
{
    constexpr unsigned flushToZero = 1u << 15;
    constexpr unsigned denormalsAreZero = 1u << 6;

    WarblerProcessor processor;
    ControlRegisterProbe probe;
    processor.setPlayHead(&probe);
    setPlainValue(processor.parameters, parameterId::sync, 5.0f); // synced, so the play head is asked
    processor.prepareToPlay(fs48, blockSize);

    const unsigned before = _mm_getcsr();
    // If either mode were already on in this thread, the checks on the probe would prove nothing
    // about the processor.
    ASSERT_EQ(before & (flushToZero | denormalsAreZero), 0u) << "the test thread starts with denormals enabled";
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    EXPECT_EQ(probe.seen & flushToZero, flushToZero);
    EXPECT_EQ(probe.seen & denormalsAreZero, denormalsAreZero);
    // This compares the whole register, so exception flags raised by arithmetic inside the block
    // must be gone too, not just the two mode bits.
    EXPECT_EQ(_mm_getcsr(), before) << "the previous mode is restored";
}
#endif

// Preparing takes the kernel that NEWTLARK_DSP asks for (the engine tests check the choice itself).
TEST_F(AudioCallback, PreparingTakesTheKernelTheEnvironmentAsksFor)
{
    {
        const dsptest::ScopedKernelEnvironment environment("scalar");
        // The kernel is set to something other than the expected one, so the check passes only if
        // prepare() really chooses again. No audio is processed with the value set here.
        processor.engine.kernel = warbler::Kernel::avx2;
        prepare();
        EXPECT_EQ(processor.engine.kernel, warbler::Kernel::scalar);
    }
    const dsptest::ScopedKernelEnvironment environment(nullptr);
    processor.engine.kernel = warbler::Kernel::scalar;
    prepare();
    // The expected kernel comes from selectKernel itself, so the test holds on machines with
    // different instruction sets.
    EXPECT_EQ(processor.engine.kernel, warbler::selectKernel(warbler::KernelRequest::fastest));
}
