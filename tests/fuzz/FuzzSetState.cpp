// Feeds arbitrary bytes to setStateInformation, then checks that the
// processor still holds legal parameter values and renders finite audio.
//
// Input: a first byte of 'X' means "the rest is XML text": it is wrapped in
// the binary state block (magic, length, text, zero byte) so the fuzzer spends
// its time in the state reader rather than on the block header. Anything else
// is passed on as the raw block.
#include "FuzzSupport.h"

#include "PluginProcessor.h"
#include "UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr double fuzzSampleRate = 8000.0;
constexpr int fuzzBlock = 64;

WarblerProcessor& processor()
{
    // Never destroyed, for the same reason as the JUCE initialiser.
    static auto* instance = new WarblerProcessor;
    return *instance;
}

std::vector<uint8_t> wrapAsStateBlock(const uint8_t* text, size_t size)
{
    std::vector<uint8_t> block(8 + size + 1, 0);
    std::memcpy(block.data(), "VC2!", 4);
    const auto length = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i)
        block[4 + (size_t)i] = static_cast<uint8_t>(length >> (8 * i));
    if (size > 0)
        std::memcpy(block.data() + 8, text, size);
    return block;
}

void checkParameters(WarblerProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        // The reader replaces non-finite values with the defaults, so NaN
        // fails here like any value out of range.
        const float value = parameter->getValue();
        NEWTLARK_FUZZ_CHECK(value >= 0.0f && value <= 1.0f);
    }
    const int division = p.lastSyncDivision.load();
    NEWTLARK_FUZZ_CHECK(division >= WarblerProcessor::minSyncDivision && division <= WarblerProcessor::maxSyncDivision);
}

void checkRendersFiniteAudio(WarblerProcessor& p)
{
    p.prepareToPlay(fuzzSampleRate, fuzzBlock);
    juce::AudioBuffer<float> buffer(2, fuzzBlock);
    for (int i = 0; i < fuzzBlock; ++i)
    {
        buffer.setSample(0, i, i == 0 ? 1.0f : 0.0f);
        buffer.setSample(1, i, 0.25f);
    }
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fuzzBlock; ++i)
            NEWTLARK_FUZZ_CHECK(std::isfinite(buffer.getSample(ch, i)));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    newtlark::fuzz::initialiseJuce();
    processor().setRateAndBufferSizeDetails(fuzzSampleRate, fuzzBlock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();

    // Every input starts from the same place, so a finding reproduces alone.
    static const juce::MemoryBlock freshState = []
    {
        juce::MemoryBlock state;
        processor().getStateInformation(state);
        return state;
    }();
    p.setStateInformation(freshState.getData(), (int)freshState.getSize());

    if (size > 0 && data[0] == 'X')
    {
        const auto block = wrapAsStateBlock(data + 1, size - 1);
        p.setStateInformation(block.data(), (int)block.size());
    }
    else
    {
        p.setStateInformation(data, (int)size);
    }

    checkParameters(p);

    // What was restored must save again, and from then on saving and reading
    // back must keep every parameter value. (The first save is not compared
    // with the block that was read: JUCE clamps a restored value into its
    // parameter's range as it applies it.)
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    NEWTLARK_FUZZ_CHECK(saved.getSize() > 9);
    // What is saved must be what the reader takes: a refused state would lose every setting.
    NEWTLARK_FUZZ_CHECK(warbler::isAcceptableXmlDocument(static_cast<const char*>(saved.getData()) + 8,
                                                         saved.getSize() - 9, warbler::savedStateXmlLimits));
    const auto restoredName = p.getCurrentPresetName();
    p.setStateInformation(saved.getData(), (int)saved.getSize());
    NEWTLARK_FUZZ_CHECK(p.getCurrentPresetName() == restoredName);
    checkParameters(p);

    std::vector<float> before;
    for (auto* parameter : p.getParameters())
        before.push_back(parameter->getValue());
    juce::MemoryBlock savedAgain;
    p.getStateInformation(savedAgain);
    p.setStateInformation(savedAgain.getData(), (int)savedAgain.getSize());
    size_t index = 0;
    for (auto* parameter : p.getParameters())
    {
        const float expected = before[index++];
        const bool same = juce::exactlyEqual(parameter->getValue(), expected);
        if (!same)
            std::fprintf(stderr, "%s: %.9g before saving, %.9g after reading back\n",
                         parameter->getName(64).toRawUTF8(), (double)expected, (double)parameter->getValue());
        NEWTLARK_FUZZ_CHECK(same);
    }

    checkRendersFiniteAudio(p);
    return 0;
}
