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

bool hasProcessingInstructionAfterProlog(const uint8_t* data, size_t size)
{
    // Replaying the findings must reach the parser.
    static const bool replayingFindings = std::getenv("NEWTLARK_FUZZ_REPLAY_FINDINGS") != nullptr;
    if (replayingFindings)
        return false;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
} // namespace newtlark::fuzz
