/*
 * Paints the two rotary knob styles from a KnobGeometry, layer by layer from shadow to pointer.
 * Both take the largest circle that fits the box, cut the face out as a wobbly circle and turn the
 * pointer angle into a point with the same helper. Random shapes and fibres come from fixed seeds,
 * so nothing is kept between paints.
 */
#include "KnobDrawing.h"

#include "WarblerPalette.h"
#include "WobblyCircle.h"

namespace warbler
{
namespace
{
const juce::Colour knobFace { 0xfff2dfbf };
const juce::Colour beadColour { 0xff392820 };
const juce::Colour beadGlint { 0x8cf4ddba };

constexpr int fibreCount = 62;
constexpr float beadDistance = 11.0f;
constexpr float beadRadius = 6.2f;

juce::Point<float> pointOnCircle(float cx, float cy, float radius, float angle)
{
    // Angle 0 points straight up and y grows downwards, hence sine for x and minus cosine for y: a
    // quarter turn gives (cx + radius, cy).
    return { cx + radius * std::sin(angle), cy - radius * std::cos(angle) };
}

void strokeArc(juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath(arc, juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Short faint strokes across the face, like the fibres of rough paper. The square they are
// scattered over is clipped to the wobbly face.
void drawFibres(juce::Graphics& g, const juce::Path& face, float cx, float cy, float radius, int seed)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(face);

    if (g.isClipEmpty())
        return;

    // Reseeding on each paint puts the fibres back in the same places. The draws below share one
    // sequence, so adding or reordering one changes every later fibre.
    juce::Random random(seed);
    // With radius 38 the starting points cover a 64 pixel square around the centre; a tiny knob
    // gets a span of 0, not a negative one.
    const float span = juce::jmax(0.0f, 2.0f * radius - 12.0f);
    const float left = cx - radius + 6.0f;
    const float top = cy - radius + 6.0f;

    for (int i = 0; i < fibreCount; ++i)
    {
        const float x1 = left + random.nextFloat() * span;
        const float y1 = top + random.nextFloat() * span;
        const float length = 1.0f + 7.0f * random.nextFloat();
        const auto base = (i % 3 == 0) ? juce::Colours::white : ink;
        const float alpha = 0.035f + 0.055f * random.nextFloat();
        const float y2 = y1 + (random.nextFloat() - 0.5f) * 1.4f;
        const float thickness = 0.35f + 0.45f * random.nextFloat();

        g.setColour(base.withAlpha(alpha));
        g.drawLine(x1, y1, x1 + length, y2, thickness);
    }
}
} // namespace

void drawLargeKnob(juce::Graphics& g, const KnobGeometry& knob)
{
    // A 100 by 100 box gives radius 38 for the arcs and 32 for the face, leaving a gap between
    // them.
    const auto area =
        juce::Rectangle<float>((float)knob.x, (float)knob.y, (float)knob.width, (float)knob.height).reduced(12.0f);
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.5f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const float p = knob.pointerAngle();

    // The seed follows the knob's position, so knobs at different places get different outlines.
    const auto face = makeWobblyCircle(cx, cy, juce::jmax(0.0f, radius - 6.0f), 17 * knob.x + 29 * knob.y + 1709);

    g.setColour(inkWithAlpha(0x29));
    // Filled before the face, which then covers all but the lower edge of the shadow.
    g.fillPath(face, juce::AffineTransform::translation(0.0f, 3.0f));

    g.setColour(inkWithAlpha(0x40));
    strokeArc(g, cx, cy, radius, knob.startAngle, knob.endAngle);
    g.setColour(ink);
    // Runs over the faint track from the start angle to the pointer, so at position 0 it has no
    // length.
    strokeArc(g, cx, cy, radius, knob.startAngle, p);

    g.setColour(knobFace);
    g.fillPath(face);

    drawFibres(g, face, cx, cy, radius, 31 * knob.x + 13 * knob.y + 4111);

    g.setColour(inkWithAlpha(0x9e));
    g.strokePath(face, juce::PathStrokeType(1.15f));

    // The bead sits at a fixed distance from the centre, whatever the knob's size.
    const auto bead = pointOnCircle(cx, cy, beadDistance, p);
    g.setColour(beadColour);
    g.fillPath(makeWobblyCircle(bead.x, bead.y, beadRadius, 19 * knob.x + 37 * knob.y + 9701));
    g.setColour(beadGlint);
    g.fillEllipse(bead.x - 1.8f, bead.y - 2.6f, 2.2f, 2.2f);
}

void drawSmallKnob(juce::Graphics& g, const KnobGeometry& knob)
{
    // One shared seed: the small knobs are the same paper cut-out at different sizes.
    constexpr int smallKnobSeed = 8119;

    const auto area =
        juce::Rectangle<float>((float)knob.x, (float)knob.y, (float)knob.width, (float)knob.height).reduced(1.5f);
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.5f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();

    const auto face = makeWobblyCircle(cx, cy, juce::jmax(0.0f, radius - 1.5f), smallKnobSeed);

    g.setColour(inkWithAlpha(0x2e));
    g.fillPath(face, juce::AffineTransform::translation(0.0f, 1.0f));
    g.setColour(knobFace);
    g.fillPath(face);
    g.setColour(inkWithAlpha(0x99));
    g.strokePath(face, juce::PathStrokeType(1.0f));

    // In a 30 by 30 box the radius is 13.5, the face 12 and the pointer 9.5, so the line ends
    // inside the face.
    const auto tip = pointOnCircle(cx, cy, juce::jmax(0.0f, radius - 4.0f), knob.pointerAngle());
    g.setColour(ink);
    g.drawLine(cx, cy, tip.x, tip.y, 1.7f);
}
} // namespace warbler
