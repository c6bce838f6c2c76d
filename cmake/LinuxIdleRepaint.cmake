# Builds JUCE's GUI module on Linux from a copy of JUCE 8.0.6's X11 window
# peer in which the window's repaint timer slows down while it has nothing to
# do. JUCE's peer runs that timer at the display's refresh rate (100 Hz where
# the X server reports none) for as long as the window exists, to hand out
# deferred repaints and VBlank callbacks, so every open window wakes the
# process 60 to 100 times a second even when nothing on it changes. On a
# window at rest that was most of the cost of keeping it open.
#
# In the copy, a tick that finds no repaint waiting and no VBlank listener
# drops the timer to an idle rate of 10 Hz; the next repaint request brings it
# back to the refresh rate, and so does a listener (at the next idle tick).
# Repaints reach the screen as before: a repaint request restarts the timer,
# which then hands the repaint out one refresh period later, as JUCE does.
# A window that paints at once (performAnyPendingRepaintsNow) leaves the timer
# idle, so an animation driven by a timer of its own wakes the process once a
# frame instead of twice.
#
# Two more corrections keep input quick at rest. A paint's picture is sent to
# the X server as soon as it is drawn: JUCE leaves it in Xlib's output buffer
# for whatever flushes it next, which the refresh timer at the refresh rate
# did within a period, but a resting window could keep it back until the next
# reel frame. And, in a copy of JUCE's X11 window system, input reaches the
# window at once. JUCE's event loop learns of X events by watching the
# connection's socket, but every Xlib call that waits for a reply (asking
# whether a window is minimised, where the mouse is, which window has the
# keyboard), and every check for finished paints, reads whatever events have
# arrived into Xlib's own queue, where the socket no longer shows them. A key
# press or click read that way waited until some later event happened to
# wake the loop: at rest, when the window is quiet, that could take the next
# reel frame or longer, and a first key press could wait for the second. In
# the copy, whenever JUCE lets go of the display with events left in Xlib's
# queue, it posts one message that hands them to the window.
#
# The copy (see JuceTextPatch.cmake) replaces the original among the sources
# that JUCE's GUI module hands to the targets linking it: the module's own
# source file is copied with its includes pointing back at the JUCE tree,
# except the window peer, which it takes from the copy beside it.

include("${CMAKE_CURRENT_LIST_DIR}/JuceTextPatch.cmake")

function(newtlark_idle_linux_repaint_timer juce_dir)
    newtlark_require_juce_version("${juce_dir}" 8.0.6 cmake/LinuxIdleRepaint.cmake)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()

    set(module "${juce_dir}/modules/juce_gui_basics")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_overrides/juce_gui_basics")

    set(peer_original "${module}/native/juce_Windowing_linux.cpp")
    file(READ "${peer_original}" peer)

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]==]
        [==[    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        // Something will change on screen: back to the refresh rate.
        if (vBlankTimerIsIdle)
            updateVBlankTimer();
    }
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[    void performAnyPendingRepaintsNow() override
    {
        if (repainter != nullptr)
            repainter->performAnyPendingRepaintsNow();
    }
]==]
        [==[    void performAnyPendingRepaintsNow() override
    {
        if (repainter != nullptr)
        {
            // The completion of the previous paint may already wait in Xlib's
            // queue, read there by some other request; until it is taken, the
            // window counts as still busy and would not paint now.
            XWindowSystem::getInstance()->processPendingPaintsForWindow (windowH);
            repainter->performAnyPendingRepaintsNow();
        }

        updateVBlankTimerForWork();
    }
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);
            }
]==]
        [==[                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);

                // Sent now: left in Xlib's output buffer, the picture reached
                // the screen only with whatever next flushed it, which at rest
                // was the next reel frame or the next slow timer tick.
                XWindowSystemUtilities::ScopedXLock xLock;
                X11Symbols::getInstance()->xFlush (XWindowSystem::getInstance()->getDisplay());
            }
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
]==]
        [==[        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        bool hasRepaintsWaiting() const
        {
            return ! regionsNeedingRepaint.isEmpty();
        }
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
]==]
        [==[        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        updateVBlankTimerForWork();
    }

    // Nothing left to draw and nobody waiting for the display: wake rarely
    // until the next repaint request.
    void updateVBlankTimerForWork()
    {
        const auto hasWork = (repainter != nullptr && repainter->hasRepaintsWaiting()) || ! vBlankListeners.isEmpty();

        if (! hasWork)
        {
            // Restarted even when idle already, so that a window painted
            // on every tick of its own timer is never woken by this one.
            vBlankTimerIsIdle = true;
            vBlankManager.startTimer (idleVBlankTimerIntervalMs);
        }
        else if (vBlankTimerIsIdle)
        {
            updateVBlankTimer();
        }
    }
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
]==]
        [==[            vBlankTimerIsIdle = false;

            if (vBlankManager.getTimerInterval() != 1000 / frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
]==])

    newtlark_replace_once(peer juce_Windowing_linux.cpp
        [==[    TimedCallback vBlankManager { [this]() { onVBlank(); } };
]==]
        [==[    TimedCallback vBlankManager { [this]() { onVBlank(); } };
    static constexpr int idleVBlankTimerIntervalMs = 100;
    bool vBlankTimerIsIdle = false;
]==])

    newtlark_write_juce_copy("${folder}/juce_Windowing_linux.cpp" "${peer_original}" "${peer}")

    set(system_original "${module}/native/juce_XWindowSystem_linux.cpp")
    file(READ "${system_original}" system)

    newtlark_replace_once(system juce_XWindowSystem_linux.cpp
        [==[XWindowSystemUtilities::ScopedXLock::~ScopedXLock()
{
    if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
        if (auto* d = xWindow->getDisplay())
            X11Symbols::getInstance()->xUnlockDisplay (d);
}
]==]
        [==[// Events that an Xlib call read into Xlib's queue are invisible to the event
// loop, which watches the connection's socket: they are handed to the window
// by a message of their own, posted once until it has run.
static std::atomic<bool> queuedEventsMessagePosted { false };

static void dispatchQueuedEventsSoon (::Display* d)
{
    if (X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready) <= 0
        || queuedEventsMessagePosted.exchange (true))
        return;

    const auto posted = MessageManager::callAsync ([]
    {
        queuedEventsMessagePosted = false;

        if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
            if (auto* display = xWindow->getDisplay())
                LinuxEventLoopInternal::invokeEventLoopCallbackForFd (X11Symbols::getInstance()->xConnectionNumber (display));
    });

    if (! posted)
        queuedEventsMessagePosted = false;
}

XWindowSystemUtilities::ScopedXLock::~ScopedXLock()
{
    if (auto* xWindow = XWindowSystem::getInstanceWithoutCreating())
        if (auto* d = xWindow->getDisplay())
        {
            dispatchQueuedEventsSoon (d);
            X11Symbols::getInstance()->xUnlockDisplay (d);
        }
}
]==])

    newtlark_write_juce_copy("${folder}/juce_XWindowSystem_linux.cpp" "${system_original}" "${system}")

    set(module_original "${module}/juce_gui_basics.cpp")
    file(READ "${module_original}" module_text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module}/\\1\"" module_text "${module_text}")
    newtlark_replace_once(module_text juce_gui_basics.cpp
        "#include \"${module}/native/juce_Windowing_linux.cpp\""
        "#include \"juce_Windowing_linux.cpp\"")
    newtlark_replace_once(module_text juce_gui_basics.cpp
        "#include \"${module}/native/juce_XWindowSystem_linux.cpp\""
        "#include <juce_events/native/juce_EventLoopInternal_linux.h>\n #include \"juce_XWindowSystem_linux.cpp\"")
    newtlark_write_juce_copy("${folder}/juce_gui_basics.cpp" "${module_original}" "${module_text}")

    newtlark_use_juce_copy_in(juce_gui_basics "${module_original}" "${folder}/juce_gui_basics.cpp"
        cmake/LinuxIdleRepaint.cmake)
endfunction()
