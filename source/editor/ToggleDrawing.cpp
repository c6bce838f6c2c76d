/*
 * Paints the toggle styles: the lamp, the ticked box and the pill with either a dot and text or an
 * icon. Each function reads the on state from the button and paints back to front, so glows lie
 * under shapes and glints on top. Nothing is stored between paints, and colours set on the
 * graphics context carry over to later steps.
 */
#include "ToggleDrawing.h"

#include "WarblerLookAndFeel.h"
#include "WarblerPalette.h"
#include "WobblyCircle.h"

namespace warbler
{
namespace
{
const juce::Colour lampOn { 0xffeaaa60 };
const juce::Colour lampOff { 0xff998f7a };
const juce::Colour lampGlow { 0x38e79748 };
const juce::Colour lampGlint { 0xffffe9ae };
const juce::Colour pingPongGlow { 0x4045a49b };

constexpr float pillCornerSize = 12.0f;

void drawPingPongIcon(juce::Graphics& g, juce::Point<float> centre, bool on)
{
    const float cx = centre.x;
    const float cy = centre.y;

    if (on)
    {
        g.setColour(pingPongGlow);
        g.fillEllipse(cx - 13.0f, cy - 10.0f, 26.0f, 20.0f);
    }

    g.setColour(on ? ink : inkWithAlpha(0x9e));
    g.fillEllipse(cx - 6.5f, cy - 7.0f, 11.0f, 11.0f);

    juce::Path paddle;
    paddle.addRoundedRectangle(cx + 1.0f, cy + 1.0f, 3.8f, 9.0f, 1.5f);
    // Turns the handle about 33 degrees around the middle of its top edge, swinging its lower end
    // to the right.
    g.fillPath(paddle, juce::AffineTransform::rotation(-0.58f, cx + 2.9f, cy + 1.0f));

    g.fillEllipse(cx + 10.0f, cy - 6.0f, 3.7f, 3.7f);
}

void drawDotAndText(juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> pill, bool on,
                    const juce::Typeface::Ptr& typeface)
{
    g.setColour(on ? ink : inkWithAlpha(0x33));
    // The dot ends at x = 23, leaving 7 pixels before the text area.
    g.fillEllipse(13.0f, pill.getCentreY() - 5.0f, 10.0f, 10.0f);

    g.setColour(ink);
    g.setFont(makeFont(typeface, 13.0f));
    // A button 100 wide gives the text 61 pixels, from 30 to 91; the floor of 0 keeps a very
    // narrow button from producing a negative width.
    g.drawText(button.getButtonText(),
               juce::Rectangle<int>(30, 0, juce::jmax(0, button.getWidth() - 39), button.getHeight()),
               juce::Justification::centred, true);
}
} // namespace

void drawSquishLamp(juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    // The IDs "0", "1", "2" give the three lamps slightly different hand-cut shapes.
    constexpr int lampSeedOffset = 73;

    const bool on = button.getToggleState();
    const float cx = (float)button.getWidth() * 0.5f;
    const float cy = (float)button.getHeight() * 0.5f;
    // The three IDs give seeds 73, 74 and 75; an ID without a leading number counts as 0.
    const auto lamp = makeWobblyCircle(cx, cy, 5.5f, button.getComponentID().getIntValue() + lampSeedOffset);

    if (on)
    {
        g.setColour(lampGlow);
        // Lies under the lamp, so only a rim of about 3.5 pixels shows around it.
        g.fillEllipse(cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    }

    g.setColour(on ? lampOn : lampOff);
    g.fillPath(lamp);
    g.setColour(inkWithAlpha(highlighted ? 0xe6 : 0x99));
    g.strokePath(lamp, juce::PathStrokeType(1.2f));

    if (on)
    {
        g.setColour(lampGlint);
        g.fillEllipse(cx - 2.0f, cy - 3.0f, 3.0f, 3.0f);
    }
}

void drawSyncBox(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, const juce::Typeface::Ptr& typeface)
{
    juce::Path box;
    // The corners are slightly off square on purpose of shape, and fixed in pixels: the box does
    // not scale with the button.
    box.startNewSubPath(5.0f, 6.0f);
    box.lineTo(18.0f, 5.0f);
    box.lineTo(19.0f, 19.0f);
    box.lineTo(5.0f, 20.0f);
    box.closeSubPath();

    g.setColour(cream);
    g.fillPath(box);
    // This ink stays set for the tick and the label below as well.
    g.setColour(ink);
    g.strokePath(box, juce::PathStrokeType(highlighted ? 1.6f : 1.1f));

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath(7.0f, 12.0f);
        tick.lineTo(11.0f, 17.0f);
        tick.lineTo(18.0f, 7.0f);
        g.strokePath(tick, juce::PathStrokeType(2.0f));
    }

    // The label is always "SYNC": the button text is kept for assistive technology only.
    g.setFont(makeFont(typeface, 10.0f));
    g.drawText("SYNC", juce::Rectangle<int>(24, 0, 32, 26), juce::Justification::centredLeft, true);
}

void drawPill(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down,
              const juce::Typeface::Ptr& typeface, bool pingPongIcon)
{
    const bool on = button.getToggleState();
    // The inset keeps the outline, which reaches 0.6 pixels beyond the pill's edge, inside the
    // button.
    const auto pill = button.getLocalBounds().toFloat().reduced(1.0f);

    // Pressing makes the paper fully opaque, while hovering only darkens the outline.
    g.setColour(cream.withAlpha(down ? 1.0f : 0.9f));
    g.fillRoundedRectangle(pill, pillCornerSize);
    g.setColour(ink.withAlpha(highlighted ? 1.0f : 0.65f));
    g.drawRoundedRectangle(pill, pillCornerSize, 1.2f);

    if (pingPongIcon)
        drawPingPongIcon(g, pill.getCentre(), on);
    else
        drawDotAndText(g, button, pill, on, typeface);
}
} // namespace warbler
