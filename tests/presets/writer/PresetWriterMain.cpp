// One writer process of the multi-process test of the shared user preset file
// (tests/presets/MultiProcessUserFileTests.cpp). It saves its own presets, as a window's SAVE
// would, retrying while the file is busy, and reports each change on stdout once the file
// holds it:
//   newtlark_preset_writer FILE PREFIX ROUNDS save         saves PREFIX-0 .. PREFIX-(ROUNDS-1)
//   newtlark_preset_writer FILE PREFIX ROUNDS saveDelete   the same, deleting every third one again
//   newtlark_preset_writer FILE PREFIX ROUNDS hold MS      first holds the lock for MS ms, then saves
// Lines: "LOCKED", "SAVED name", "DELETED name"; "FAILED name" (and exit code 2) when a change
// could not be written for a reason other than a busy file.
#include "presets/UserPresetFile.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <thread>

namespace
{
constexpr int lockWaitMs = 50;

void report(const char* what, const juce::String& name)
{
    std::printf("%s %s\n", what, name.toRawUTF8());
    std::fflush(stdout);
}

// Retries while another writer holds the lock, as a window with a pending change does.
bool retryUntilDone(const std::function<warbler::UserPresetChange()>& change)
{
    for (;;)
    {
        const auto outcome = change().outcome;
        if (outcome == warbler::UserPresetWrite::written || outcome == warbler::UserPresetWrite::unchanged)
            return true;
        if (outcome == warbler::UserPresetWrite::failed)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s FILE PREFIX ROUNDS save|saveDelete|hold [MS]\n", argv[0]);
        return 1;
    }
    const juce::File file(juce::String::fromUTF8(argv[1]));
    const juce::String prefix = juce::String::fromUTF8(argv[2]);
    const int rounds = juce::String(argv[3]).getIntValue();
    const juce::String mode(argv[4]);

    if (mode == "hold")
    {
        const warbler::UserPresetFileLock lock(file, 10000);
        if (!lock.isHeld())
            return 2;
        std::printf("LOCKED\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(argc > 5 ? juce::String(argv[5]).getIntValue() : 100));
    }

    for (int round = 0; round < rounds; ++round)
    {
        warbler::Preset preset;
        preset.name = prefix + "-" + juce::String(round);
        preset.values[0] = 80.0f + (float)round;
        if (!retryUntilDone([&] { return warbler::saveUserPreset(file, preset, lockWaitMs); }))
        {
            report("FAILED", preset.name);
            return 2;
        }
        report("SAVED", preset.name);

        if (mode == "saveDelete" && round % 3 == 2)
        {
            const auto doomed = prefix + "-" + juce::String(round - 1);
            if (!retryUntilDone([&] { return warbler::deleteUserPreset(file, doomed, lockWaitMs); }))
            {
                report("FAILED", doomed);
                return 2;
            }
            report("DELETED", doomed);
        }
    }
    return 0;
}
