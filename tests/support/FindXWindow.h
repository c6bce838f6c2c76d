#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

// The first viewable window below `parent` whose title is `wanted`, or 0. JUCE
// stores the title as UTF-8, which XFetchName does not return, so the
// property's bytes are compared.
inline Window findViewableWindowNamed(Display* display, Window parent, const char* wanted)
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XTextProperty name {};
        XWindowAttributes attributes {};

        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (std::string((const char*)name.value, name.nitems) == wanted &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name.value);
        }

        if (found == 0)
            found = findViewableWindowNamed(display, children[i], wanted);
    }

    if (children != nullptr)
        XFree(children);

    return found;
}
