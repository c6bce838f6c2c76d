#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

namespace newtlark::fuzz
{
void initialiseJuce()
{
    // Lives until the process ends; libFuzzer never returns from its loop.
    static juce::ScopedJuceInitialiser_GUI initialiser;
}
} // namespace newtlark::fuzz
