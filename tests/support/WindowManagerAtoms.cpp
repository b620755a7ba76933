#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace testing_support
{
void keepWindowManagerAtoms()
{
    // The function-local static runs this lambda only on the first call. It opens a separate
    // connection, interns the atoms on it (creating any that are missing), flushes with XSync, and
    // never closes the connection.
    static Display* const keeper = []
    {
        auto* display = XOpenDisplay (nullptr);

        if (display != nullptr)
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);

            XSync (display, False);
        }

        return display;
    }();

    (void) keeper;
}
} // namespace testing_support
