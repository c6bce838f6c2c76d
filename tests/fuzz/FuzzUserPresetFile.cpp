// Arbitrary bytes as the user preset file: reading never fails loudly, every
// preset read is a legal user preset, and writing the list and reading it
// back gives the same presets.
#include "FuzzSupport.h"

#include "presets/PresetName.h"
#include "presets/UserPresetFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        auto dir =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("newtlark-fuzz-presets-" + juce::String(juce::Time::getCurrentTime().toMilliseconds()) +
                              "-" + juce::String(juce::Random::getSystemRandom().nextInt()));
        dir.createDirectory();
        // libFuzzer ends the process with exit(), so the folder goes then. The path is
        // kept on the heap because the static File is destroyed before this handler runs.
        static const auto* path = new juce::String(dir.getFullPathName());
        std::atexit([] { juce::File(*path).deleteRecursively(); });
        return dir;
    }();
    return folder;
}

void checkPreset(const warbler::Preset& preset)
{
    NEWTLARK_FUZZ_CHECK(preset.name.isNotEmpty());
    NEWTLARK_FUZZ_CHECK(warbler::cleanPresetName(preset.name).name == preset.name);
    NEWTLARK_FUZZ_CHECK(!preset.factory);
    NEWTLARK_FUZZ_CHECK(preset.lastSyncDivision >= warbler::minPresetSyncDivision &&
                        preset.lastSyncDivision <= warbler::maxPresetSyncDivision);
    NEWTLARK_FUZZ_CHECK(preset.squish >= warbler::minPresetSquish && preset.squish <= warbler::maxPresetSquish);
}

bool allFinite(const warbler::Preset& preset)
{
    for (const float value : preset.values)
        if (!std::isfinite(value))
            return false;
    for (const float value : { preset.filterHp, preset.filterLp, preset.width, preset.jumpVol })
        if (!std::isfinite(value))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    newtlark::fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile("UserPresets.xml");
    file.replaceWithData(data, size);

    // The reader replaces non-finite numbers with the defaults, so every
    // preset read is finite and survives a write and a second read.
    const auto presets = warbler::readUserPresets(file);
    for (const auto& preset : presets)
    {
        checkPreset(preset);
        NEWTLARK_FUZZ_CHECK(allFinite(preset));
    }

    const auto copy = scratchFolder().getChildFile("RoundTrip.xml");
    const auto text = warbler::userPresetFileText(presets);
    // Every preset read is one the program may write: the text is within the reader's bounds.
    NEWTLARK_FUZZ_CHECK(
        warbler::isAcceptableXmlDocument(text.toRawUTF8(), text.getNumBytesAsUTF8(), warbler::userPresetFileXmlLimits));
    copy.replaceWithText(text);
    const auto again = warbler::readUserPresets(copy);
    NEWTLARK_FUZZ_CHECK(again.size() == presets.size());
    for (int i = 0; i < presets.size(); ++i)
        NEWTLARK_FUZZ_CHECK(again[i] == presets[i]);
    return 0;
}
