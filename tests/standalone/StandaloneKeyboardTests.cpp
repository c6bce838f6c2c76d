// The real Standalone program, started fresh on the X display this test is given (ctest runs
// it under its own Xvfb, with no window manager): Tab, sent by xdotool as a person's key
// press with no click first, must put the focus ring on the window's first control; after a
// click on a part of the window that takes no keyboard, Tab must do it again.
#include <gtest/gtest.h>

// After Google Test: Xlib's macros (None, Bool, Status) would clash with its names.
#include "support/FindXWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int editorSize = 760;

// The first control, "<", and the ring drawn around it, in the plug-in window's pixels.
struct Box
{
    int x, y, w, h;
};
constexpr Box firstControl { 18, 18, 25, 23 };
constexpr int ringMargin = 3;
// The ring's ink line runs 1.5 pixels inside its bounds; these columns and rows lie on it.
constexpr int ringInset = 1;
constexpr int ringLineWidth = 2;

struct Rgb
{
    int r, g, b;
};
constexpr Rgb ink { 0x35, 0x4b, 0x47 };

bool nearInk(Rgb c)
{
    return std::abs(c.r - ink.r) < 40 && std::abs(c.g - ink.g) < 40 && std::abs(c.b - ink.b) < 40;
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        pause(50);
    }

    return condition();
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<std::string> environment(extraEnvironment);

    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);

    std::vector<char*> argv, envp;

    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

int runToEnd(const std::vector<std::string>& arguments)
{
    const pid_t pid = spawn(arguments);
    int status = -1;

    if (pid > 0)
        waitpid(pid, &status, 0);

    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StandaloneKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display: ctest runs this under xvfb-run";

        home = std::filesystem::temp_directory_path() / ("newtlark-standalone-keys-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);

        program = spawn({ NEWTLARK_STANDALONE_PATH }, { "HOME=" + home.string() });
        ASSERT_GT(program, 0);

        ASSERT_TRUE(waitFor(
            [this] { return (window = findViewableWindowNamed(display, DefaultRootWindow(display), "Newtlark")) != 0; },
            20000))
            << "the Standalone window never appeared";
        // Painted and settled where it stays: the program places its window once it knows the
        // screen, so the place is read again each time.
        ASSERT_TRUE(waitFor(
            [this] { return locateEditor() && !ringShown() && pixel(firstControl.x + 12, firstControl.y + 11).r > 0; },
            20000))
            << "the window never showed its controls";
        pause(1500);
        ASSERT_TRUE(locateEditor());
    }

    void TearDown() override
    {
        if (program > 0)
        {
            kill(program, SIGTERM);
            int status = 0;

            if (!waitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, 5000))
            {
                kill(program, SIGKILL);
                waitpid(program, &status, 0);
            }
        }

        if (display != nullptr)
            XCloseDisplay(display);

        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // The plug-in window fills the bottom of the program's window at full size, inside the
    // window's frame, which is as thick at the bottom as at the sides.
    bool locateEditor()
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width < editorSize ||
            attributes.height < editorSize)
            return false;

        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &windowX, &windowY, &child);
        const int frame = (attributes.width - editorSize) / 2;
        editorX = windowX + frame;
        editorY = windowY + attributes.height - editorSize - frame;
        return true;
    }

    Rgb pixel(int x, int y)
    {
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), editorX + x, editorY + y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return { 0, 0, 0 };

        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return { (int)((value >> 16) & 0xff), (int)((value >> 8) & 0xff), (int)(value & 0xff) };
    }

    // The ring's ink line shows along all four sides of the first control.
    bool ringShown()
    {
        const int left = firstControl.x - ringMargin + ringInset;
        const int top = firstControl.y - ringMargin + ringInset;
        const int right = firstControl.x + firstControl.w + ringMargin - ringInset - 1;
        const int bottom = firstControl.y + firstControl.h + ringMargin - ringInset - 1;
        const int midX = firstControl.x + firstControl.w / 2;
        const int midY = firstControl.y + firstControl.h / 2;

        const auto inkNear = [this](int x, int y, int dx, int dy)
        {
            for (int i = 0; i < ringLineWidth; ++i)
                if (nearInk(pixel(x + i * dx, y + i * dy)))
                    return true;
            return false;
        };

        return inkNear(left, midY, 1, 0) && inkNear(right, midY, -1, 0) && inkNear(midX, top, 0, 1) &&
               inkNear(midX, bottom, 0, -1);
    }

    void sendKey(const char* key) { ASSERT_EQ(runToEnd({ "xdotool", "key", key }), 0); }

    void clickAtScreen(int x, int y)
    {
        ASSERT_EQ(runToEnd({ "xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1" }), 0);
    }

    Display* display = nullptr;
    std::filesystem::path home;
    pid_t program = -1;
    Window window = 0;
    int windowX = 0, windowY = 0, editorX = 0, editorY = 0;
};

TEST_F(StandaloneKeyboard, TabAtOpeningPutsTheRingOnTheFirstControl)
{
    ASSERT_FALSE(ringShown()) << "no control holds the keyboard before any key";

    sendKey("Tab");
    EXPECT_TRUE(waitFor([this] { return ringShown(); }, 2000)) << "Tab reached no control";
}

// Clicks on what takes no keyboard: the picture inside the plug-in window, and the program's
// own frame above it. After either, Tab enters the controls at the first one again.
TEST_F(StandaloneKeyboard, TabAfterClicksOnPartsThatTakeNoKeyboard)
{
    struct Click
    {
        const char* what;
        int x, y; // in screen pixels
    };

    const std::vector<Click> clicks { { "the picture", editorX + 20, editorY + 300 },
                                      { "the frame above the plug-in window", windowX + 300, windowY + 4 } };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.what);
        sendKey("Tab");
        sendKey("Tab"); // the ring moves on to ">"
        ASSERT_TRUE(waitFor([this] { return !ringShown(); }, 2000));

        clickAtScreen(click.x, click.y);
        pause(300);
        sendKey("Tab");
        EXPECT_TRUE(waitFor([this] { return ringShown(); }, 2000)) << "Tab reached no control after the click";
    }
}
} // namespace
