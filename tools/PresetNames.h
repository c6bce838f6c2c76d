#pragma once

#include "presets/PresetList.h"

#include <ostream>

namespace newtlark
{
// The preset a person means by `text`, ignoring letter case and extra spaces:
// the full name ("07 DOTTED POSTCARD"), the name without its number
// ("dotted postcard") or the number alone ("07", "7"). A full name picks the
// first entry, as the plug-in's menu does; a shorter form that fits several
// presets is an error that lists them. Returns -1 with `error` set when no
// single preset fits.
int findPresetByAnyName(const warbler::PresetList& presets, const juce::String& text, juce::String& error);

// One preset per line: "factory" or "user", then the name exactly as
// --preset takes it.
void printPresetTable(const warbler::PresetList& presets, std::ostream& out);
} // namespace newtlark
