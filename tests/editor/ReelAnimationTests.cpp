#include "editor/ReelAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double degrees = pi / 180.0;

// Runs the reel clock with regular ticks, as the editor's 33 ms timer does.
float turnFor(float angle, double seconds, double tickMs)
{
    for (double now = 0.0; now < seconds * 1000.0 - 1.0e-6; now += tickMs)
        angle = warbler::nextReelAngle(angle, now, now + tickMs);

    return angle;
}

// What the eye sees: one revolution every five seconds, whatever the tick rate, and always an
// angle inside one turn.
TEST(ReelAnimation, TurnsOnceEveryFiveSecondsAndStaysInsideOneTurn)
{
    const struct
    {
        double seconds;
        double tickMs;
        double expectedRadians;
    } cases[] = {
        { 1.25, 50.0, pi / 2.0 }, // a quarter turn
        { 2.5, 50.0, pi },        // half a turn
        { 2.5, 20.0, pi },
        { 3.75, 25.0, 1.5 * pi },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(turnFor(0.0f, c.seconds, c.tickMs), c.expectedRadians, 2.0e-4)
            << c.seconds << " s in ticks of " << c.tickMs << " ms";

    // A whole turn, and a minute of turning, come back round into 0..2 pi.
    for (const double seconds : { 5.0, 60.0, 61.25 })
    {
        const float angle = turnFor(0.0f, seconds, 50.0);
        EXPECT_GE(angle, 0.0f) << seconds;
        EXPECT_LT(angle, 6.2831855f) << seconds;
    }

    const float afterOneTurn = turnFor(0.0f, 5.0, 50.0);
    EXPECT_LT(std::min((double)afterOneTurn, 2.0 * pi - afterOneTurn), 2.0e-4) << "back where it started";
    EXPECT_NEAR(turnFor(0.0f, 61.25, 50.0), pi / 2.0, 2.0e-3) << "a minute and a quarter turn";
}

// After a stall, one tick turns the reels by 0.1 s worth (7.2 degrees) at most; a clock that
// goes backwards turns them not at all.
TEST(ReelAnimation, OneTickTurnsAtMostSevenPointTwoDegreesAndNeverBackwards)
{
    const struct
    {
        double elapsedMs;
        double expectedDegrees;
    } cases[] = {
        { 33.0, 2.376 }, { 100.0, 7.2 }, { 1000.0, 7.2 }, { 60000.0, 7.2 }, { -1000.0, 0.0 }, { 0.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(warbler::nextReelAngle(1.0f, 5000.0, 5000.0 + c.elapsedMs), 1.0 + c.expectedDegrees * degrees,
                    1.0e-6)
            << c.elapsedMs << " ms";

    // Stepping over the full turn wraps instead of growing: 6.2 rad plus 7.2 degrees.
    EXPECT_NEAR(warbler::nextReelAngle(6.2f, 0.0, 100.0), 6.2 + 7.2 * degrees - 2.0 * pi, 1.0e-5);
}
} // namespace
