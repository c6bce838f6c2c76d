// Measures how long the Standalone window takes to show the answer to a key press or a click
// after it has rested: it waits, sends the input through XTest, then reads the part of the
// screen that must change until it does. Built and run by benchmarks/input-latency.
//
//   input-latency-probe ROUNDS REST_MS
//
// Odd rounds press Tab (the focus ring appears around "<"), even rounds click PING PONG (the
// toggle changes and the ring goes). Prints each round's milliseconds, then the median and
// the worst for each kind.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/FindXWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int editorSize = 760;
constexpr double timeoutMs = 1000.0;

struct Area
{
    int x, y, w, h;
};
constexpr Area ringAroundFirstControl { 15, 15, 31, 29 }; // "<" and its focus ring
constexpr Area pingPong { 347, 18, 67, 23 };

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::vector<char> grab(Display* display, int x, int y, Area area)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x + area.x, y + area.y, (unsigned)area.w,
                              (unsigned)area.h, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
    return pixels;
}

// Milliseconds from the input being sent to the first changed picture of `area`.
template <typename Send> double measure(Display* display, int x, int y, Area area, Send send)
{
    const auto before = grab(display, x, y, area);
    const double start = nowMs();
    send();
    XFlush(display);

    while (nowMs() - start < timeoutMs)
    {
        if (grab(display, x, y, area) != before)
            return nowMs() - start;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }

    return -1.0;
}

void report(const char* kind, std::vector<double> values)
{
    if (values.empty())
        return;

    std::sort(values.begin(), values.end());
    std::printf("%s: median %.1f ms, worst %.1f ms over %zu presses\n", kind, values[values.size() / 2], values.back(),
                values.size());
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int restMs = argc > 2 ? std::atoi(argv[2]) : 1500;
    Display* display = XOpenDisplay(nullptr);

    if (display == nullptr)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    Window window = 0;

    for (int i = 0; i < 200 && window == 0; ++i)
    {
        window = findViewableWindowNamed(display, DefaultRootWindow(display), "Newtlark");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    XWindowAttributes attributes {};

    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0 || attributes.height < editorSize)
    {
        std::fprintf(stderr, "no Standalone window at full size\n");
        return 1;
    }

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);

    // The plug-in window fills the bottom of the program's window, inside a frame as thick at
    // the bottom as at the sides.
    const int frame = (attributes.width - editorSize) / 2;
    x += frame;
    y += attributes.height - editorSize - frame;

    // The pointer rests on PING PONG from the start, so that hovering changes nothing later.
    XTestFakeMotionEvent(display, -1, x + pingPong.x + pingPong.w / 2, y + pingPong.y + pingPong.h / 2, 0);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(restMs));

    const KeyCode tab = XKeysymToKeycode(display, XK_Tab);
    std::vector<double> keys, clicks;

    for (int round = 0; round < rounds; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(restMs));

        if (round % 2 == 0)
        {
            const double ms = measure(display, x, y, ringAroundFirstControl,
                                      [&]
                                      {
                                          XTestFakeKeyEvent(display, tab, True, 0);
                                          XTestFakeKeyEvent(display, tab, False, 0);
                                      });
            std::printf("key   %6.1f ms\n", ms);
            if (ms >= 0.0)
                keys.push_back(ms);
        }
        else
        {
            const double ms = measure(display, x, y, pingPong,
                                      [&]
                                      {
                                          XTestFakeButtonEvent(display, 1, True, 0);
                                          XTestFakeButtonEvent(display, 1, False, 0);
                                      });
            std::printf("click %6.1f ms\n", ms);
            if (ms >= 0.0)
                clicks.push_back(ms);
        }
        std::fflush(stdout);
    }

    report("key press", keys);
    report("click", clicks);
    XCloseDisplay(display);
    return 0;
}
