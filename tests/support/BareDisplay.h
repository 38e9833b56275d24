#pragma once

#ifdef _WIN32
namespace test_support
{
// Windows programs under Wine reach the X display through Wine, which makes what it needs.
class BareDisplayAtoms
{
public:
    BareDisplayAtoms() {} // user-provided, as on Linux: a variable of this type counts as used
};
} // namespace test_support
#else
 #include <X11/Xlib.h>

namespace test_support
{
// JUCE looks the window-manager atoms up without creating them, as a window manager would have
// made them; on a bare test display (Xvfb, no window manager) windows then fail to open. This
// creates them and keeps the connection open for its lifetime, since a display server without
// clients resets and forgets its atoms. Create one before JUCE opens its display.
class BareDisplayAtoms
{
public:
    BareDisplayAtoms() : display (XOpenDisplay (nullptr))
    {
        // A host outlives the windows of the plug-ins it loads, and an X request can name one
        // that its owner has just destroyed. JUCE answers such errors with a handler that ignores
        // them, and puts back what it found there when it lets go: that must not be Xlib's
        // default, which ends the process.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        if (display != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
    }

    ~BareDisplayAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    BareDisplayAtoms (const BareDisplayAtoms&) = delete;
    BareDisplayAtoms& operator= (const BareDisplayAtoms&) = delete;

private:
    Display* display;
};
} // namespace test_support
#endif
