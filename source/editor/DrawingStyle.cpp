/*
 * Stores a component's drawing style as an integer in its JUCE property set, so plain components
 * can carry one without a subclass.
 */
#include "DrawingStyle.h"

namespace warbler
{
namespace
{
const juce::Identifier drawingStyleProperty { "drawingStyle" };
} // namespace

void setDrawingStyle(juce::Component& component, DrawingStyle style)
{
    component.getProperties().set(drawingStyleProperty, (int)style);
}

DrawingStyle drawingStyleOf(const juce::Component& component)
{
    const auto* stored = component.getProperties().getVarPointer(drawingStyleProperty);

    if (stored == nullptr)
        return DrawingStyle::standard;

    const int value = (int)*stored;
    // The bound is inclusive; a style numbered above pingPong would read back as standard until it
    // is raised.
    return juce::isPositiveAndNotGreaterThan(value, (int)DrawingStyle::pingPong) ? (DrawingStyle)value
                                                                                 : DrawingStyle::standard;
}
} // namespace warbler
