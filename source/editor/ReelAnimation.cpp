/*
 * Advances the reel angle by the clock time between two ticks, so speed does not depend on the
 * timer rate.
 */
#include "ReelAnimation.h"

#include <algorithm>
#include <cmath>

namespace warbler
{
float nextReelAngle(float currentAngle, double previousMs, double nowMs)
{
    constexpr double twoPiDouble = 6.283185307179586;
    constexpr float twoPi = 6.2831855f;

    constexpr double turnsPerSecond = 0.2;

    const double elapsedSeconds = (nowMs - previousMs) * 0.001;
    // A clock that steps backwards leaves the reel still; 50 ms adds about 0.063 radians.
    const float step = elapsedSeconds < 0.0
                           ? 0.0f
                           : (float)(std::min(elapsedSeconds, longestReelStepSeconds) * twoPiDouble * turnsPerSecond);

    return std::fmod(currentAngle + step, twoPi);
}
} // namespace warbler
