/*
 * Steps clockwise from the top of a circle in 42 equal angles, puts a corner at a slightly random
 * distance at each, and joins the corners into a closed path.
 */
#include "WobblyCircle.h"

namespace warbler
{
juce::Path makeWobblyCircle(float centreX, float centreY, float radius, int seed)
{
    constexpr int numCorners = 42;
    constexpr float smallestScale = 0.965f;
    constexpr float wobbleDepth = 0.045f;

    juce::Random random(seed);
    juce::Path outline;

    for (int k = 0; k < numCorners; ++k)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float)k / (float)numCorners;
        const float cornerRadius = radius * (smallestScale + wobbleDepth * random.nextFloat());
        const float px = centreX + cornerRadius * std::sin(angle);
        // Minus, since y grows downwards: angle 0 puts the first corner on top.
        const float py = centreY - cornerRadius * std::cos(angle);

        if (k == 0)
            outline.startNewSubPath(px, py);
        else
            outline.lineTo(px, py);
    }

    outline.closeSubPath();
    return outline;
}
} // namespace warbler
