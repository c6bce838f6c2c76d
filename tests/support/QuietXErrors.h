#pragma once

namespace newtlark::host
{
// Xlib's default error handler ends the process. A bare Xvfb without a window
// manager answers some harmless requests (focus, properties of windows that
// just went away) with errors, so tests that open windows keep their own
// handler in place.
// JUCE, and the JUCE copy inside each plug-in, install and restore handlers of
// their own when displays open and close, so call this again after every
// editor opens or closes.
void installQuietXErrorHandler();

// Number of X errors swallowed so far (reported, never fatal).
int swallowedXErrorCount();
} // namespace newtlark::host
