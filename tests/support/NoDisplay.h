#pragma once

#include <cstdlib>

namespace newtlark::test
{
// A display name no X server can answer to: Xlib rejects it while parsing, before it
// opens any socket.
inline constexpr const char* unreachableDisplay = ":no-display";

// Tests draw into images and never need a screen, and with DISPLAY unset JUCE would try
// ":0", which may be someone else's desktop that can go away during the run. Only a run
// that starts its own X server (ctest's unit.on_screen, under xvfb-run) says so with
// NEWTLARK_ON_SCREEN and keeps the DISPLAY it was given.
inline void keepOffEveryDisplayUnlessOnScreen()
{
    if (std::getenv("NEWTLARK_ON_SCREEN") == nullptr)
        setenv("DISPLAY", unreachableDisplay, 1);
}
} // namespace newtlark::test
