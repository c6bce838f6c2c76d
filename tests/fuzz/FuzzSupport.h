#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: print what broke and abort, so libFuzzer
// stores the input as a crash artefact.
#define NEWTLARK_FUZZ_CHECK(condition)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

#include <cstddef>
#include <cstdint>

// The entry points libFuzzer calls; every target defines both.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace newtlark::fuzz
{
// JUCE's message manager for the whole run (parameter trees start timers).
void initialiseJuce();

} // namespace newtlark::fuzz
