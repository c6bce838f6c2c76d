/*
 * Paints a horizontal slider as a strip that chars as its value rises, with a flame in the middle
 * and a spark running along a groove near the bottom. The constructor fixes the range at 0 to 100,
 * and painting turns the shown value into one fraction from 0 to 1 that drives the body colour,
 * the spark and the fire. The flame's path is built once per paint, then both outlined and filled,
 * so the two always line up.
 */
#include "WarblerFireSlider.h"

#include "ShownValues.h"
#include "WarblerPalette.h"

namespace
{
const juce::Colour charredBody { 0xff4b2b20 };
const juce::Colour borderBrown { 0xff3b2922 };
const juce::Colour grooveColour { 0x383b2922 };
const juce::Colour sparkColour { 0xffff8b32 };
const juce::Colour flameOutline { 0xff6b3c2c };
const juce::Colour fireGlow { 0xffff7a32 };
const juce::Colour flameBase { 0xffffd85a };
const juce::Colour flameTip { 0xffe74628 };

constexpr float cornerSize = 4.5f;

// A flame of three curves from the bottom point round to the bottom point again.
juce::Path makeFlame(float cx, float cy)
{
    // Offsets are in pixels, so the flame stays 18 high, from cy - 10 to cy + 8, whatever the
    // slider's size.
    juce::Path flame;
    flame.startNewSubPath(cx, cy + 8.0f);
    flame.cubicTo(cx - 9.0f, cy + 4.0f, cx - 7.0f, cy - 3.0f, cx - 2.0f, cy - 8.0f);
    flame.cubicTo(cx - 2.5f, cy - 3.0f, cx + 1.0f, cy - 4.5f, cx + 2.5f, cy - 10.0f);
    flame.cubicTo(cx + 10.0f, cy - 3.0f, cx + 9.0f, cy + 4.0f, cx, cy + 8.0f);
    flame.closeSubPath();
    return flame;
}

// Fills the left part of the flame, in proportion to the burn amount.
void drawFire(juce::Graphics& g, const juce::Path& flame, float cx, float cy, float amount)
{
    g.setColour(fireGlow.withAlpha(0.24f * amount));
    g.fillEllipse(cx - 14.0f, cy - 13.0f, 28.0f, 27.0f);

    // The glow above is drawn whole; the clip set here cuts only the flame, and is undone when
    // `saved` goes out of scope.
    juce::Graphics::ScopedSaveState saved(g);
    const auto box = flame.getBounds();
    g.reduceClipRegion(
        juce::Rectangle<float>(box.getX(), box.getY(), amount * box.getWidth(), box.getHeight()).toNearestInt());
    g.setGradientFill(juce::ColourGradient(flameBase, cx, cy + 8.0f, flameTip, cx, cy - 10.0f, false));
    g.fillPath(flame);
}
} // namespace

WarblerFireSlider::WarblerFireSlider()
{
    setSliderStyle(juce::Slider::LinearHorizontal);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Painting divides by 100, so a new maximum must be changed there too.
    setRange(0.0, 100.0, 0.1);
    setTitle("BURN");
    setDescription("Continuous tape burn saturation, 0 to 100 percent");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

WarblerFireSlider::~WarblerFireSlider() = default;

void WarblerFireSlider::paint(juce::Graphics& g)
{
    const float w = juce::jmax(0.0f, (float)getWidth() - 2.0f);
    const float h = juce::jmax(0.0f, (float)getHeight() - 2.0f);
    // The one-pixel inset leaves room for the border, which reaches 0.6 pixels outside the body.
    const juce::Rectangle<float> body(1.0f, 1.0f, w, h);
    const float cx = 1.0f + w / 2.0f;
    const float cy = 1.0f + h / 2.0f;
    const float bottom = 1.0f + h;

    const float amount = (float)juce::jlimit(0.0, 1.0, warbler::shownSliderValue(*this) / 100.0);
    // The cast picks the 0 to 255 overload of withAlpha; the float one expects 0 to 1.
    const auto hoverAlpha = (juce::uint8)(isMouseOverOrDragging() ? 0xf2 : 0xb8);

    g.setColour(
        cream.interpolatedWith(charredBody, 0.9f * amount).withAlpha((juce::uint8)(isMouseButtonDown() ? 0xf0 : 0xdb)));
    g.fillRoundedRectangle(body, cornerSize);

    g.setColour(borderBrown.withAlpha(hoverAlpha));
    g.drawRoundedRectangle(body, cornerSize, 1.2f);

    const float grooveLength = juce::jmax(0.0f, w - 10.0f);
    g.setColour(grooveColour);
    g.fillRoundedRectangle(6.0f, bottom - 3.5f, grooveLength, 1.5f, 0.75f);

    // With w = 110 and amount 0.5 the spark centres on 56, halfway along the groove from 6 to 106.
    const float sparkX = 6.0f + amount * (w - 10.0f);
    g.setColour(sparkColour.withAlpha(0.5f + 0.35f * amount));
    g.fillEllipse(sparkX - 1.7f, bottom - 5.0f, 3.4f, 3.4f);

    const auto flame = makeFlame(cx, cy);
    g.setColour(flameOutline.withAlpha(hoverAlpha));
    g.strokePath(flame, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (amount > 0.0f)
        drawFire(g, flame, cx, cy, amount);
}
