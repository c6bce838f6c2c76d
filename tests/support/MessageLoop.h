#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// JUCE offers runDispatchLoopUntil only with modal loops enabled, and stopDispatchLoop ends every
// later loop of the process too. Tests that need timers to fire run the loop through the same
// per-message step both use (defined in JUCE's Linux messaging code).
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

// Dispatches messages on this (the message) thread until `done` holds or `timeoutMs` passes;
// returns whether `done` held.
inline bool runMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}
