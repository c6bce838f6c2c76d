/*
 * Runs the hosted plug-in tests between JUCE's start-up and shutdown, and returns GoogleTest's
 * result as the exit code.
 */
#include "HostedPlugin.h"
#include "support/QuietXErrors.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    newtlark::host::installQuietXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    newtlark::host::installQuietXErrorHandler();

    const int result = RUN_ALL_TESTS();

    // Must come before juceInitialiser is destroyed at scope end.
    newtlark::host::releaseFormats();
    std::cout << "X errors swallowed: " << newtlark::host::swallowedXErrorCount() << "\n";
    return result;
}
