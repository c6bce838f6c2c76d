#include "WarblerReel.h"

WarblerReel::~WarblerReel() = default;

void WarblerReel::paint(juce::Graphics& g)
{
    if (paintBackdrop)
    {
        juce::Graphics::ScopedSaveState behind(g);
        paintBackdrop(g);
    }

    if (!image.isValid())
        return;

    const auto bounds = getLocalBounds().toFloat();

    juce::Path roundClip;
    roundClip.addEllipse(bounds);
    g.reduceClipRegion(roundClip);

    g.addTransform(juce::AffineTransform::rotation(angle, bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    // Stretch the picture over the whole component, ignoring its aspect ratio.
    const float scaleX = image.getWidth() > 0 ? bounds.getWidth() / (float)image.getWidth() : 1.0f;
    const float scaleY = image.getHeight() > 0 ? bounds.getHeight() / (float)image.getHeight() : 1.0f;
    g.drawImageTransformed(image, juce::AffineTransform::scale(scaleX, scaleY));
}
