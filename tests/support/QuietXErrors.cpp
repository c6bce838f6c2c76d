/*
 * Replaces Xlib's process-ending error handler with one that adds each X error to an atomic
 * counter the tests can read.
 */
#include "QuietXErrors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace newtlark::host
{
namespace
{
std::atomic<int> swallowedErrors { 0 };

int swallowXError(Display*, XErrorEvent*)
{
    ++swallowedErrors;
    return 0;
}
} // namespace

void installQuietXErrorHandler()
{
    XSetErrorHandler(swallowXError);
}

int swallowedXErrorCount()
{
    return swallowedErrors.load();
}
} // namespace newtlark::host
