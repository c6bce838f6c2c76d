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

namespace newtlark::fuzz
{
// JUCE's message manager for the whole run (parameter trees start timers).
void initialiseJuce();

// JUCE 8.0.6's XML parser never returns from a processing instruction inside
// an element that is followed by text, e.g. "<A><?x?>b</A>". The fuzzers step
// around that one known hang (findings/ holds its reproducers, run as tests
// of their own) so that they keep exploring everything else. True when the
// bytes hold "<?" anywhere but as the leading XML declaration; always false
// when NEWTLARK_FUZZ_REPLAY_FINDINGS is set.
bool hasProcessingInstructionAfterProlog(const uint8_t* data, size_t size);
} // namespace newtlark::fuzz
