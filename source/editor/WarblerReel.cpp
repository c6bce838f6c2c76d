#include "WarblerReel.h"

WarblerReel::~WarblerReel() = default;

void WarblerReel::paint(juce::Graphics& g)
{
    if (paintFinishedFrame(g))
        return;

    if (paintBackdrop)
    {
        juce::Graphics::ScopedSaveState behind(g);
        paintBackdrop(g);
    }

    if (!image.isValid())
        return;

    const auto turned = placement();
    g.reduceClipRegion(turned.clip);
    g.addTransform(turned.turn);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(image, turned.stretch);
}

// The picture stretched over the whole component (ignoring its aspect ratio), turned about the
// centre and clipped to the inscribed circle.
warbler::TurnedImagePlacement WarblerReel::placement() const
{
    const auto bounds = getLocalBounds().toFloat();

    warbler::TurnedImagePlacement turned;
    turned.clip.addEllipse(bounds);
    turned.turn = juce::AffineTransform::rotation(angle, bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f);

    const float scaleX = image.getWidth() > 0 ? bounds.getWidth() / (float)image.getWidth() : 1.0f;
    const float scaleY = image.getHeight() > 0 ? bounds.getHeight() / (float)image.getHeight() : 1.0f;
    turned.stretch = juce::AffineTransform::scale(scaleX, scaleY);
    return turned;
}

// An opaque reel on a screen of the window's own density paints its finished frame with one
// copy. The frame is drawn as JUCE would draw the reel inside its window (the parent's pixel
// grid, the reel's whole area repainted), so it shows the window's own pixels. Elsewhere, or
// where the frame cannot be drawn that way, the reel is drawn through the Graphics as usual.
bool WarblerReel::paintFinishedFrame(juce::Graphics& g)
{
    if (!paintBackdrop || !image.isValid() || getWidth() <= 0 || getHeight() <= 0 ||
        !warbler::turnedImagesDrawnHere() ||
        !juce::approximatelyEqual(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
        return false;

    if (!frameIsCurrent())
    {
        frameDrawn = false;

        if (!backdrop.isValid() || backdrop.getBounds() != getLocalBounds() || frameOrigin != getPosition())
        {
            backdrop = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
            frameBeingDrawn = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), false);
            frame = juce::Image(juce::Image::RGB, getWidth(), getHeight(), false);
            frameOrigin = getPosition();
            juce::Graphics behind(backdrop);
            paintBackdrop(behind);
        }

        warbler::copyPixels(backdrop, frameBeingDrawn);

        if (!warbler::drawTurnedImageExactly(frameBeingDrawn, getPosition(), image, placement()))
            return false;

        warbler::copyPixels(frameBeingDrawn, frame);

        framePicture = image;
        frameAngle = angle;
        frameDrawing = warbler::turnedImageDrawing();
        frameDrawn = true;
    }

    g.drawImageAt(frame, 0, 0);
    return true;
}

bool WarblerReel::frameIsCurrent() const
{
    return frameDrawn && framePicture == image && juce::exactlyEqual(frameAngle, angle) &&
           frameOrigin == getPosition() && frame.getBounds() == getLocalBounds() &&
           frameDrawing == warbler::turnedImageDrawing();
}
