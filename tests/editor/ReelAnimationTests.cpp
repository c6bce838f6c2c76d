#include "editor/ReelAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double radiansPerSecond = 2.0 * 3.141592653589793 * 0.2;

TEST(ReelAnimation, TurnsOneRevolutionEveryFiveSeconds)
{
    EXPECT_NEAR(warbler::nextReelAngle(0.0f, 1000.0, 1033.0), 0.033 * radiansPerSecond, 1.0e-6);

    float angle = 0.0f;
    double now = 0.0;

    for (int tick = 0; tick < 50; ++tick, now += 50.0)
        angle = warbler::nextReelAngle(angle, now, now + 50.0);

    EXPECT_NEAR(angle, 2.5 * radiansPerSecond, 1.0e-4) << "half a turn after 2.5 s";
}

TEST(ReelAnimation, AStalledTimerTurnsTheReelsByAtMostATenthOfASecond)
{
    const double capped = 0.1 * radiansPerSecond; // 7.2 degrees

    for (const double stallMs : { 100.0, 1000.0, 60000.0 })
        EXPECT_NEAR(warbler::nextReelAngle(1.0f, 5000.0, 5000.0 + stallMs), 1.0 + capped, 1.0e-6) << stallMs;

    EXPECT_NEAR(capped * 180.0 / 3.141592653589793, 7.2, 1.0e-9);
}

TEST(ReelAnimation, ClockGoingBackwardsLeavesTheReelsStill)
{
    EXPECT_FLOAT_EQ(warbler::nextReelAngle(2.0f, 5000.0, 4000.0), 2.0f);
}

TEST(ReelAnimation, AngleWrapsIntoOneTurn)
{
    const float nearlyFull = 6.2f;
    const float next = warbler::nextReelAngle(nearlyFull, 0.0, 100.0);
    EXPECT_GE(next, 0.0f);
    EXPECT_LT(next, 6.2831855f);
    EXPECT_NEAR(next, std::fmod(nearlyFull + (float)(0.1 * radiansPerSecond), 6.2831855f), 1.0e-6);
}
} // namespace
