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

// Known faults of JUCE 8.0.6's XML parser, both reached through the state
// reader and the user preset file loader:
// - it never returns from a processing instruction inside an element that is
//   followed by text, e.g. "<A><?x?>b</A>";
// - it reads past the end of text that is not valid UTF-8, e.g. "<P>\xff".
// The fuzzers step around these (findings/ holds their reproducers, run as
// tests of their own) so that they keep exploring everything else. True when
// `text` would hit one of them; always false when NEWTLARK_FUZZ_REPLAY_FINDINGS
// is set.
bool hitsKnownXmlParserFault(const uint8_t* text, size_t size);
} // namespace newtlark::fuzz
