#pragma once

namespace testing_support
{
// A desktop's window manager creates the window-manager atoms as it starts; a
// bare X server (as under Xvfb) has none until some client asks for them. JUCE
// looks them up without creating them and then uses them unchecked on every
// window it puts on the desktop: the server answers BadAtom, and outside a JUCE
// application Xlib's default error handler ends the process. This creates the
// atoms on a connection of its own and keeps it open for the life of the
// process, since the server forgets its atoms when its last client leaves.
// Call it before JUCE connects to the display; calling it again does nothing.
void keepWindowManagerAtoms();
} // namespace testing_support
