// SQUISH's static curves, read through the whole engine: with both main lines holding one
// constant level, every read returns that level, so the detector sees a steady input, the
// envelopes settle on it and the fully wet output is exactly level × the curve's gain.
#include "dsp/TapeEcho.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr double sampleRate = 48000.0;
// Twenty times the slowest attack (SOFT, 25 ms): the envelope is within e^-20 of the level,
// and still well inside the 2 s before the first silent write comes round to be read.
constexpr int settleSamples = 24000;

float settledGain(int mode, double level)
{
    warbler::TapeEcho engine;
    engine.squishMode = mode;
    engine.mixTarget = 1.0; // nothing dry
    engine.echoTarget = 0.0;
    engine.delayTarget = 2.0; // the prefilled level is read for 2 s before the first new write
    warbler::prepareTapeEcho(engine, sampleRate);
    for (auto& line : engine.mainLines)
        std::fill(line.begin(), line.end(), level);

    warbler::TapeEcho::StereoSample out {};
    for (int i = 0; i < settleSamples; ++i)
        out = engine.process(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(out.left, out.right);
    return (float)(out.left / level);
}

TEST(SquishCurve, SettledGainFollowsEachModesLawBelowInsideAndAboveTheKnee)
{
    // Gains from gain = 10^((makeup - reduction)/20), x = 20·log10(level) + offset, with the
    // soft knee of width 2K around 0 dB (mode: offset, K, slope, makeup):
    // SOFT 12, 4, 0.5, 1; SQUISH 20, 5, 0.75, 5; SQUASH 28, 6, 0.875, 9.5.
    struct Case
    {
        int mode;
        double level;
        double gain;
        const char* where;
    };
    const Case cases[] {
        { 0, 0.01, 1.0, "off" },
        { 0, 0.9, 1.0, "off" },
        { 1, 0.01, 1.1220184543019633, "below: makeup only" },
        { 1, 0.1, 1.1220184543019633, "below, x = -8" },
        { 1, 0.25, 1.060504084686108, "knee, x = -0.04" },
        { 1, 0.5, 0.7952707287670506, "above, x = 5.98" },
        { 1, 0.9, 0.5927598033463076, "above, x = 11.09" },
        { 2, 0.01, 1.7782794100389228, "below, x = -20" },
        { 2, 0.04, 1.7782794100389228, "below, x = -7.96" },
        { 2, 0.1, 1.5963385442879423, "knee centre, x = 0" },
        { 2, 0.25, 0.8944271909999159, "above, x = 7.96" },
        { 2, 0.9, 0.3422300320267804, "above, x = 19.09" },
        { 3, 0.01, 2.9853826189179595, "below, x = -12" },
        { 3, 0.04, 2.5613602154805584, "knee, x = 0.04" },
        { 3, 0.1, 1.333521432163324, "above, x = 8" },
        { 3, 0.5, 0.32613788179066194, "above, x = 21.98" },
        { 3, 0.9, 0.19500143362059344, "above, x = 27.09" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(settledGain(c.mode, c.level), c.gain, c.gain * 1.0e-6)
            << "mode " << c.mode << ", level " << c.level << " (" << c.where << ")";
}
} // namespace
