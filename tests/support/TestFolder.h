#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>
#include <string>

// A new, empty folder of this test's own under the temporary folder. CTest runs
// tests in parallel processes, so the name is made and claimed in one step
// (mkdtemp) rather than picked first and created after. Invalid on failure.
inline juce::File makePrivateTestFolder(const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(juce::String(prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}
