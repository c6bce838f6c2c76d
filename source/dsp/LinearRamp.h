#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace warbler
{
// A linear gain ramp: a new target is reached in a fixed number of equal steps, the last step landing exactly on it.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    int remainingSteps = 0;
    float step = 0.0f;
    int lengthInSteps = 0;

    // Ramp length from a rate in samples per second; a rate that is not a usable number gives no ramp.
    void setLength(double sampleRate, double seconds)
    {
        const double steps = std::floor(sampleRate * seconds);
        if (!(steps > 0.0))
            lengthInSteps = 0;
        else if (steps > (double)std::numeric_limits<int>::max())
            lengthInSteps = std::numeric_limits<int>::max();
        else
            lengthInSteps = (int)steps;
    }

    void snapTo(float value)
    {
        current = value;
        target = value;
        remainingSteps = 0;
        step = 0.0f;
    }

    void setTarget(float newTarget)
    {
        if (approximatelyEqual(newTarget, target))
            return;

        if (lengthInSteps <= 0)
        {
            snapTo(newTarget);
            return;
        }

        target = newTarget;
        remainingSteps = lengthInSteps;
        step = (target - current) / (float)lengthInSteps;
    }

    float next()
    {
        if (remainingSteps <= 0)
            return target;

        --remainingSteps;
        if (remainingSteps > 0)
            current += step;
        else
            current = target;
        return current;
    }

    // Equal within one float epsilon relative to the larger magnitude, or within the smallest normal float.
    static bool approximatelyEqual(float a, float b)
    {
        if (!(std::isfinite(a) && std::isfinite(b)))
            return std::equal_to<float>()(a, b);

        const float difference = std::abs(a - b);
        return difference <= std::numeric_limits<float>::min() ||
               difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
    }
};
} // namespace warbler
