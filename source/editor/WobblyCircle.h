#pragma once

#include <juce_graphics/juce_graphics.h>

namespace warbler
{
// A closed 42-corner outline whose radius wanders between 0.965 r and 1.01 r.
// The wobble comes from a seeded generator, so one seed always gives one shape and
// a control keeps its hand-cut look on every repaint without storing a path.
juce::Path makeWobblyCircle(float centreX, float centreY, float radius, int seed);
} // namespace warbler
