/*
 * Swaps non-finite parameter and slider values for finite fallbacks before they are shown.
 */
#include "ShownValues.h"

#include <cmath>

namespace warbler
{
float shownPlainValue(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The ID must name an existing parameter, as neither lookup here is checked for null.
    const float value = state.getRawParameterValue(parameterId)->load();

    if (std::isfinite(value))
        return value;

    auto* parameter = state.getParameter(parameterId);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

double shownSliderValue(const juce::Slider& slider)
{
    const double value = slider.getValue();

    if (std::isfinite(value))
        return value;

    // The double-click value is tested too, since it could itself be non-finite.
    if (slider.isDoubleClickReturnEnabled() && std::isfinite(slider.getDoubleClickReturnValue()))
        return slider.getDoubleClickReturnValue();

    return slider.getMinimum();
}
} // namespace warbler
