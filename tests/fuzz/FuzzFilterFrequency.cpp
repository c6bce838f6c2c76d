// Typed filter frequencies: whatever the text, the parser returns nothing or
// a finite frequency inside the filter's range, and never reads past the text.
#include "FuzzSupport.h"

#include "editor/FilterFrequency.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    newtlark::fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto frequency = warbler::parseFilterFrequency(text);
    if (frequency)
    {
        NEWTLARK_FUZZ_CHECK(std::isfinite(*frequency));
        NEWTLARK_FUZZ_CHECK(*frequency >= warbler::lowestFilterFrequency);
        NEWTLARK_FUZZ_CHECK(*frequency <= warbler::highestFilterFrequency);

        // The editor's own retyping text of a parsed value parses back to it.
        const auto again = warbler::parseFilterFrequency(warbler::filterFrequencyEditorText(*frequency).toStdString());
        NEWTLARK_FUZZ_CHECK(again.has_value());
        NEWTLARK_FUZZ_CHECK(std::abs(*again - *frequency) <= 0.005 + 1.0e-9 * *frequency);
    }
    return 0;
}
