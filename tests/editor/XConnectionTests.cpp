// The window's X connection at rest, watched from a second connection of the test's own (run
// by ctest's unit.on_screen under Xvfb): a paint reaches the screen without waiting for the
// next event, and an event that an Xlib reply has pulled into Xlib's queue is still handed to
// the window.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/QuietXErrors.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

// After JUCE and Google Test: Xlib's macros (None, Bool, Status) would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
void pumpMessages(int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < 200 && juce::detail::dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }

        juce::Thread::sleep(5);
    }
}

class XConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("NEWTLARK_ON_SCREEN") == nullptr)
            GTEST_SKIP() << "on-screen test: run by ctest's unit.on_screen under Xvfb";

        ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
        observer = XOpenDisplay(nullptr);
        ASSERT_NE(observer, nullptr);

        newtlark::host::installQuietXErrorHandler();
        editor.reset(processor.createEditorIfNeeded());
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        newtlark::host::installQuietXErrorHandler();
        editor->setVisible(true);
        pumpMessages(20);
        ASSERT_TRUE(editor->isShowing());

        // The reels stand still, so nothing but the test changes the picture.
        ((juce::Timer*)(WarblerEditor*)editor.get())->stopTimer();
        pumpMessages(60);
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted(editor.get());
            editor.reset();
        }

        if (observer != nullptr)
            XCloseDisplay(observer);

        folder.deleteRecursively();
    }

    juce::ComponentPeer& peer() const { return *editor->getPeer(); }
    Window windowId() const { return (Window)(juce::pointer_sized_uint)peer().getNativeHandle(); }

    // What the observer's connection sees of the window's area.
    std::vector<char> seen(juce::Rectangle<int> area) const
    {
        XImage* image = XGetImage(observer, windowId(), area.getX(), area.getY(), (unsigned)area.getWidth(),
                                  (unsigned)area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
        return pixels;
    }

    juce::ToggleButton& pingPong() const
    {
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::ToggleButton*>(child);
                button != nullptr && button->getTitle() == "PING PONG")
                return *button;

        throw std::runtime_error("no PING PONG");
    }

    juce::File folder { makePrivateTestFolder("newtlark-x-connection") };
    WarblerEditor::ScopedUserPresetFile presetFile { folder.getChildFile("UserPresets.xml") };
    WarblerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Display* observer = nullptr;
};

// Painted at once, the picture must be on its way to the server: nothing else is flushed here,
// as nothing is while a window rests.
TEST_F(XConnection, APaintDoneAtOnceReachesTheScreenWithoutAnotherEvent)
{
    auto& button = pingPong();
    const auto area = button.getBounds();
    const auto before = seen(area);
    ASSERT_FALSE(before.empty());

    button.setToggleState(!button.getToggleState(), juce::dontSendNotification);
    peer().performAnyPendingRepaintsNow();

    bool shown = false;

    for (int i = 0; i < 100 && !shown; ++i)
    {
        juce::Thread::sleep(3);
        shown = seen(area) != before;
    }

    EXPECT_TRUE(shown) << "the paint stayed in the window's output buffer";
}

// A key press that arrives while the window asks the server something is read into Xlib's
// queue with the reply; the event loop, watching the connection, would never learn of it.
TEST_F(XConnection, AKeyReadWithAReplyIsStillHandedToTheWindow)
{
    editor->grabKeyboardFocus();
    pumpMessages(20);
    ASSERT_TRUE(editor->hasKeyboardFocus(false));

    XEvent event {};
    event.xkey.type = KeyPress;
    event.xkey.display = observer;
    event.xkey.window = windowId();
    event.xkey.root = DefaultRootWindow(observer);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(observer, XK_Tab);
    ASSERT_NE(XSendEvent(observer, windowId(), True, KeyPressMask, &event), 0);
    XSync(observer, False);
    juce::Thread::sleep(50); // on the window's connection by now

    // A question to the server: its reply is read together with the key press.
    peer().isFocused();

    for (int i = 0; i < 40 && editor->hasKeyboardFocus(false); ++i)
        pumpMessages(1);

    EXPECT_FALSE(editor->hasKeyboardFocus(false)) << "Tab never reached the window";
    EXPECT_TRUE(editor->hasKeyboardFocus(true)) << "Tab enters the controls";
}
} // namespace
