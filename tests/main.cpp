#include "support/NoDisplay.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager and GUI classes must exist for editor and state
// tests; one initialiser for the whole run keeps them alive across tests.
int main(int argc, char** argv)
{
    newtlark::test::keepOffEveryDisplayUnlessOnScreen();
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
