#include "ToolSupport.h"

#include "PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/PresetRecall.h"
#include "presets/UserPresetFile.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace newtlark
{
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<juce::String> applyParameterSetting(WarblerProcessor& processor, const juce::String& assignment)
{
    if (!assignment.containsChar('='))
        return "--set expects ID=VALUE, got \"" + assignment + "\"";

    const auto id = assignment.upToFirstOccurrenceOf("=", false, false).trim();
    const auto valueText = assignment.fromFirstOccurrenceOf("=", false, false);

    auto* parameter = processor.parameters.getParameter(id);
    if (parameter == nullptr)
        return "unknown parameter ID \"" + id + "\" (see `newtlark params`)";

    const auto value = parseNumber(valueText);
    if (!value)
        return "value of " + id + " is not a number: \"" + valueText + "\"";

    const auto& range = parameter->getNormalisableRange();
    const auto plain = juce::jlimit(range.start, range.end, (float)*value);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    return std::nullopt;
}

std::optional<juce::String> applyNamedPreset(WarblerProcessor& processor, const juce::String& name)
{
    const auto presets = warbler::makePresetList(warbler::readUserPresets(warbler::defaultUserPresetFile()));
    const int index = warbler::findPresetIndex(presets, name);
    if (index < 0)
        return "unknown preset \"" + name + "\" (see `newtlark presets`)";

    warbler::applyPreset(processor, presets.getReference(index));
    return std::nullopt;
}

void printError(const juce::String& message)
{
    std::cerr << "newtlark: " << message << std::endl;
}
} // namespace newtlark
