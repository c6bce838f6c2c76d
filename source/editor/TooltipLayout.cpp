/*
 * Breaks a tip's text into sentences and lays them out centred, one to a line, in a single font
 * and colour. layoutTooltip calls tooltipSentences itself, and tooltipSize measures the layout it
 * returns.
 */
#include "TooltipLayout.h"

#include "WarblerLookAndFeel.h"

#include <cmath>

namespace warbler
{
juce::StringArray tooltipSentences(const juce::String& text)
{
    juce::StringArray sentences;
    auto rest = text.trim();

    while (rest.isNotEmpty())
    {
        int end = -1;

        // Stops one short of the end to keep i + 1 in range; a closing mark is not matched, so the
        // last sentence is added whole below.
        for (int i = 0; i + 1 < rest.length(); ++i)
        {
            const auto c = rest[i];

            if ((c == '.' || c == '?' || c == '!') && rest[i + 1] == ' ')
            {
                end = i + 1;
                break;
            }
        }

        if (end < 0)
        {
            sentences.add(rest);
            break;
        }

        sentences.add(rest.substring(0, end));
        rest = rest.substring(end).trimStart();
    }

    return sentences;
}

juce::TextLayout layoutTooltip(const juce::String& text, const juce::Typeface::Ptr& typeface, juce::Colour colour)
{
    juce::AttributedString lines;
    lines.setJustification(juce::Justification::centred);
    lines.append(tooltipSentences(text).joinIntoString("\n"), makeFont(typeface, tooltipFontHeight), colour);

    juce::TextLayout layout;
    layout.createLayout(lines, tooltipMaximumLineWidth);
    return layout;
}

juce::Point<int> tooltipSize(const juce::TextLayout& layout)
{
    // Rounded up so that fractions still fit: a width of 100.2 gives 101 + 10 = 111.
    return { (int)std::ceil(layout.getWidth()) + 2 * tooltipHorizontalMargin,
             (int)std::ceil(layout.getHeight()) + 2 * tooltipVerticalMargin };
}
} // namespace warbler
