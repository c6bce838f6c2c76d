#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string_view>

namespace newtlark::fuzz
{
void initialiseJuce()
{
    // Never destroyed: libFuzzer leaves through exit(), and destroying the
    // initialiser then would run JUCE's shutdown after JUCE's own statics are
    // gone. Still reachable, so the leak checker does not count it.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI;
    (void)initialiser;
}

namespace
{
// Strict UTF-8: every lead byte has exactly its continuation bytes. NUL bytes
// count as ordinary characters, since the parser's pointer can step over one.
bool isStrictUtf8(const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        const size_t extra = lead < 0x80                    ? 0
                             : lead >= 0xc2 && lead < 0xe0  ? 1
                             : lead >= 0xe0 && lead < 0xf0  ? 2
                             : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                            : 99;
        if (extra == 99 || i + extra >= size + (extra == 0 ? 1 : 0))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += 1 + extra;
    }
    return true;
}

bool hasProcessingInstructionAfterProlog(std::string_view text)
{
    const auto firstInstruction = text.find("<?");
    if (firstInstruction == std::string_view::npos)
        return false;

    size_t searchFrom = 0;
    if (text.find('<') == firstInstruction)
    {
        const auto end = text.find("?>", firstInstruction + 2);
        if (end == std::string_view::npos)
            return false;
        searchFrom = end + 2;
    }
    return text.find("<?", searchFrom) != std::string_view::npos;
}
} // namespace

bool hitsKnownXmlParserFault(const uint8_t* text, size_t size)
{
    // Replaying the findings must reach the parser.
    static const bool replayingFindings = std::getenv("NEWTLARK_FUZZ_REPLAY_FINDINGS") != nullptr;
    if (replayingFindings)
        return false;

    const auto* chars = reinterpret_cast<const char*>(text);
    return !isStrictUtf8(text, size) || hasProcessingInstructionAfterProlog(std::string_view(chars, size));
}
} // namespace newtlark::fuzz
