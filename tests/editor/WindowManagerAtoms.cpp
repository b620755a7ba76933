// JUCE looks up the window-manager protocol atoms once, when it connects to the
// display, and only takes those that already exist. On a bare virtual display
// without a window manager nobody has made them yet, and the first window JUCE
// puts on the desktop then fails with BadAtom (which ends the process). Making
// them before main() starts JUCE avoids that. The connection stays open for the
// life of the process: the server forgets its atoms when its last client leaves.
#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
Display* const atomKeeper = []
{
    auto* display = XOpenDisplay (nullptr);

    if (display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

    return display;
}();
} // namespace
