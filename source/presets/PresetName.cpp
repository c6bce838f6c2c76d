/*
 * Turns arbitrary text into a preset name by walking it one code point at a time, swapping
 * characters that cannot be stored and stopping at the length limit, with flags for what was
 * changed.
 */
#include "presets/PresetName.h"

#include <string>

namespace warbler
{
namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

bool isControlCharacter(juce::juce_wchar c)
{
    const auto value = (juce::uint32)c;
    return value < 0x20 || (value >= 0x7f && value <= 0x9f);
}

// Code points no XML text may carry: JUCE would write them as references
// that every XML reader refuses.
bool isUnwritable(juce::juce_wchar c)
{
    // Unsigned, so a negative value counts as past 0x10ffff.
    const auto value = (juce::uint32)c;
    return (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff || value == 0xfffe || value == 0xffff;
}
} // namespace

CleanedPresetName cleanPresetName(const juce::String& text)
{
    CleanedPresetName result;
    std::basic_string<juce::juce_wchar> characters;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // Tested only after another character was read, so a 64-character name passes unmarked
        // while a 65-character one is cut and marked shortened.
        if ((int)characters.size() == maxPresetNameLength)
        {
            result.shortened = true;
            break;
        }
        if (isControlCharacter(c))
        {
            c = ' ';
            result.replaced = true;
        }
        else if (isUnwritable(c))
        {
            c = replacementCharacter;
            result.replaced = true;
        }
        characters.push_back(c);
    }
    result.name = juce::String(juce::CharPointer_UTF32(characters.c_str()));
    return result;
}
} // namespace warbler
