// The processor's side of the sound, held to its formulas: the synced delay time of every division at several
// tempos, and the OUTPUT level with its 20 ms linear ramp. These drive the processor, so they build with JUCE.
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using dsptest::StereoBuffer;

namespace parameterId = warbler::parameterId;

namespace
{
constexpr int blockSize = 256;

struct ProcessorFormula : ::testing::Test
{
    WarblerProcessor processor;
    dsptest::TempoPlayHead playHead;

    void SetUp() override { processor.setPlayHead(&playHead); }

    void processSilence(int numSamples)
    {
        StereoBuffer silence { std::vector<float>((size_t)numSamples), std::vector<float>((size_t)numSamples) };
        dsptest::processInBlocks(processor, silence, blockSize);
    }
};

// Each sync choice's length in quarter notes, by choice index (0 is FREE).
constexpr double quartersOfChoice[] = { 0.0, 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 0.375 };
} // namespace

TEST_F(ProcessorFormula, EverySyncedDivisionIsItsShareOfTheHostsQuarterNote)
{
    processor.prepareToPlay(48000.0, blockSize);
    for (const double bpm : { 33.0, 60.0, 97.5, 120.0, 140.0, 200.0, 300.0, 999.0 })
        for (int choice = 1; choice <= 8; ++choice)
        {
            playHead.bpm = bpm;
            setPlainValue(processor.parameters, parameterId::sync, (float)choice);
            processSilence(blockSize);
            const double expected = std::clamp(60000.0 / bpm * quartersOfChoice[choice], 20.0, 3000.0) / 1000.0;
            EXPECT_NEAR(processor.engine.delayTarget, expected, 1e-12) << "choice " << choice << " at " << bpm;
            EXPECT_TRUE(processor.engine.synced);
        }
}

// OUTPUT scales the engine's output by 10^(dB/20). With DRY / WET at 0 the engine returns its input exactly, so
// the output is the input times that gain once the 20 ms ramp from the previous level has run.
TEST_F(ProcessorFormula, OutputLevelIsItsDecibelsAsAGainReachedByALinearRamp)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        setPlainValue(processor.parameters, parameterId::mix, 0.0f);
        setPlainValue(processor.parameters, parameterId::output, 0.0f);
        processor.prepareToPlay(rate, blockSize);
        const auto rampSteps = (size_t)std::floor(rate * 0.02);

        double previous = 1.0;
        for (const float db : { -24.0f, -12.5f, -6.0f, -0.5f, 3.0f, 6.0f, 0.0f })
        {
            setPlainValue(processor.parameters, parameterId::output, db);
            StereoBuffer ones { std::vector<float>(rampSteps + 512, 0.5f), std::vector<float>(rampSteps + 512, -0.5f) };
            dsptest::processInBlocks(processor, ones, blockSize);
            const double gain = std::pow(10.0, db / 20.0);
            // The ramp adds its step in float, so it strays from the straight line by the rounding of its sum: up to
            // half a float step of a value below 2 per step taken.
            for (const size_t n : { (size_t)0, rampSteps / 4, rampSteps / 2, rampSteps - 2 })
            {
                const double ramped = previous + (gain - previous) * (double)(n + 1) / (double)rampSteps;
                const double tolerance = 1.2e-7 * (double)(n + 1);
                EXPECT_NEAR(ones.left[n], 0.5 * ramped, tolerance) << db << " dB, step " << n << " at " << rate;
                EXPECT_NEAR(ones.right[n], -0.5 * ramped, tolerance) << db << " dB, step " << n << " at " << rate;
            }
            EXPECT_NEAR(ones.left.back(), 0.5 * gain, 1e-7 * gain) << db << " dB at " << rate;
            EXPECT_NEAR(ones.right[rampSteps - 1], -0.5 * gain, 1e-7 * gain) << db << " dB at " << rate;
            previous = gain;
        }
    }
}
