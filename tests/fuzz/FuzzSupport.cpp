#include "FuzzSupport.h"
#include "support/NoDisplay.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace newtlark::fuzz
{
void initialiseJuce()
{
    newtlark::test::keepOffEveryDisplayUnlessOnScreen();
    // Never destroyed: libFuzzer leaves through exit(), and destroying the
    // initialiser then would run JUCE's shutdown after JUCE's own statics are
    // gone. Still reachable, so the leak checker does not count it.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI;
    (void)initialiser;
}
} // namespace newtlark::fuzz
