#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <memory>

namespace
{
// A desktop's window manager creates the window-manager atoms as it starts;
// a bare X server (as under Xvfb) has none until some client asks for them.
// JUCE looks these up without creating them, and then sets WM_PROTOCOLS on
// every window it puts on the desktop and reads WM_STATE from it, unchecked:
// with an atom missing the server answers BadAtom,
// and in a process that is not a JUCE application nobody has replaced Xlib's
// default error handler, which ends the process. A connection of our own
// creates the atoms and holds them for as long as the tests run (the server
// forgets its atoms when its last client leaves).
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

std::unique_ptr<Display, DisplayCloser> createWindowManagerAtoms()
{
    std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));

    if (display != nullptr)
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                   "WM_CHANGE_STATE", "WM_STATE",
                                   "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display.get(), name, False);

        XSync (display.get(), False);
    }

    return display;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE's LV2 host finds plug-ins only by URI, in the user's and the
    // system's LV2 folders. The built bundle is installed into a throw-away
    // HOME before the first LV2 world is made; the link must be absolute, as
    // lilv cannot resolve a relative bundle path.
    testing_support::TemporaryHome home;
    const auto lv2Folder = home.getFolder().getChildFile (".lv2");
    lv2Folder.createDirectory();
    const juce::File bundle (VONTA_LV2_BUNDLE);

    if (! bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true))
    {
        std::fprintf (stderr, "Cannot install %s into %s\n",
                      bundle.getFullPathName().toRawUTF8(), lv2Folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto windowManagerAtoms = createWindowManagerAtoms();

    // The thread that creates the message manager is the host's message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
