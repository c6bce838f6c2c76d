// An engine prepared at one delay and then settled at another, before any sample, must run exactly like an engine
// prepared at the second: this is how a synced delay meets the host's tempo, which only the first block brings.
#include "EngineSettings.h"
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SettleDelay, SettlingBeforeTheFirstSampleEqualsPreparingAtThatDelay)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        double preparedAt;
        double settledAt;
        bool everyFeature;
    };
    // Across the tone's ranges: at or below 80 ms, up to 800 ms and beyond.
    const Case cases[] = {
        { "500 ms to 25 ms", 48000.0, 0.5, 0.025, false },
        { "500 ms to 450 ms, every feature on", 44100.0, 0.5, 0.45, true },
        { "250 ms to 1.2 s, 96 kHz", 96000.0, 0.25, 1.2, false },
        { "100 ms to 3 s, every feature on", 48000.0, 0.1, 3.0, true },
    };
    for (const auto& c : cases)
    {
        auto engineAt = [&](double delay)
        {
            warbler::TapeEcho e;
            if (c.everyFeature)
                dsptest::setEveryFeatureOn(e, delay);
            e.synced = true;
            e.delayTarget = delay;
            e.echoTarget = 0.6;
            e.mixTarget = 0.8;
            warbler::prepareTapeEcho(e, c.sampleRate);
            return e;
        };
        auto settled = engineAt(c.preparedAt);
        settled.delayTarget = c.settledAt;
        warbler::settleDelayAtTarget(settled);
        EXPECT_EQ(settled.fadePosition, 1.0) << c.name;
        EXPECT_EQ(settled.delayCurrent, c.settledAt) << c.name;
        auto prepared = engineAt(c.settledAt);

        const auto frames = (size_t)((c.settledAt * 2.0 + 0.05) * c.sampleRate);
        const dsptest::StereoBuffer input { dsptest::noise(frames / 10, 0.6f, 3u),
                                            dsptest::noise(frames / 10, 0.6f, 4u) };
        const auto a = dsptest::render(settled, input, frames);
        const auto b = dsptest::render(prepared, input, frames);
        EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), frames * sizeof(float)), 0) << c.name;
        EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), frames * sizeof(float)), 0) << c.name;
        EXPECT_GT(dsptest::peak(a.left, frames / 10, frames), 0.01) << c.name << ": no repeat heard";
    }
}
