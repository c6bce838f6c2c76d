/*
 * Finds the preset a typed name or number means and prints the list such names come from.
 * findPresetByAnyName compares in two passes: the full name first, where the first match wins,
 * then the number or the name without it, which must fit exactly one preset. When both fail it
 * builds the error message, with suggestions where words are shared.
 */
#include "PresetNames.h"

namespace newtlark
{
namespace
{
// Makes "  Dotted   Postcard" and "dotted postcard" equal; tabs count as spaces.
juce::String normalised(const juce::String& text)
{
    auto words = juce::StringArray::fromTokens(text.toLowerCase(), " \t", "");
    words.removeEmptyStrings();
    return words.joinIntoString(" ");
}

// The leading number of a name ("07 DOTTED POSTCARD" gives 7), or -1.
int leadingNumber(const juce::String& name)
{
    // At most four digits count as a number, so a first word like "80S" or a longer run of digits
    // stays part of the name.
    const auto first = name.trim().upToFirstOccurrenceOf(" ", false, false);
    if (first.isEmpty() || !first.containsOnly("0123456789") || first.length() > 4)
        return -1;
    return first.getIntValue();
}

// The name without a leading number: "dotted postcard".
juce::String withoutNumber(const juce::String& name)
{
    if (leadingNumber(name) < 0)
        return normalised(name);
    return normalised(name.trim().fromFirstOccurrenceOf(" ", false, false));
}

juce::String quotedList(const warbler::PresetList& presets, const juce::Array<int>& indices)
{
    juce::StringArray names;
    for (const int index : indices)
        names.add("\"" + presets[index].name + "\"");
    return names.joinIntoString(", ");
}
} // namespace

int findPresetByAnyName(const warbler::PresetList& presets, const juce::String& text, juce::String& error)
{
    const auto wanted = normalised(text);
    for (int i = 0; i < presets.size(); ++i)
        if (normalised(presets[i].name) == wanted)
            return i;

    juce::Array<int> matches;
    // An all-digit text is compared as an integer, so "07" and "7" find the same preset.
    const bool isNumber = wanted.isNotEmpty() && wanted.containsOnly("0123456789");
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& name = presets[i].name;
        const bool fits = isNumber ? leadingNumber(name) == wanted.getIntValue() : withoutNumber(name) == wanted;
        if (fits)
            matches.add(i);
    }
    if (matches.size() == 1)
        return matches[0];

    if (matches.size() > 1)
    {
        error = "--preset \"" + text + "\" fits " + juce::String(matches.size()) +
                " presets: " + quotedList(presets, matches) + "; give the full name";
        return -1;
    }

    // Nothing fits: offer the presets whose names share a word with the text.
    juce::Array<int> similar;
    // The text loses its own number too, and words under three letters are skipped because they
    // would match too much. Matching is by substring, so "post" suggests "07 DOTTED POSTCARD".
    const auto words = juce::StringArray::fromTokens(withoutNumber(text), " ", "");
    for (int i = 0; i < presets.size() && similar.size() < 5; ++i)
        for (const auto& word : words)
            if (word.length() >= 3 && normalised(presets[i].name).contains(word))
            {
                similar.add(i);
                break;
            }
    error = "--preset \"" + text + "\": no such preset";
    if (!similar.isEmpty())
        error << " (did you mean " << quotedList(presets, similar) << "?)";
    else
        error << " (`newtlark presets` lists them)";
    return -1;
}

void printPresetTable(const warbler::PresetList& presets, std::ostream& out)
{
    for (const auto& preset : presets)
        out << (juce::String(preset.factory ? "factory" : "user").paddedRight(' ', 9) + preset.name) << "\n";
}
} // namespace newtlark
