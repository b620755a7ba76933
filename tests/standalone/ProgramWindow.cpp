/*
 * Finds and drives a top-level X11 window of another process for the standalone tests. It uses its
 * own Xlib connection, opened in the constructor and closed in the destructor. waitUntilShown must
 * succeed first: it polls the root's children for a viewable window whose name matches and whose
 * _NET_WM_PID is that process or unset, and keeps that window. Until then, every other method does
 * nothing or returns an empty result. Clicks, drags, pointer moves and keys are sent as XTest
 * events at screen points, made from window points through getScreenBounds. capture reads the
 * window's pixels back into a juce::Image. Calls that ask the server about a window that may be
 * gone swap in an error handler that ignores errors while they run.
 */
#include "ProgramWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace
{
// Returns empty when the window has no name, so such a window never matches a non-empty title.
juce::String nameOf (Display* display, Window window)
{
    XTextProperty property {};

    // property.value is freed only on the path that obtained it.
    if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
        return {};

    // JUCE sets the name as UTF-8 text.
    const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
    XFree (property.value);
    return name;
}

// The process that says it owns the window; 0 when it says nothing.
long processOf (Display* display, Window window)
{
    // True only looks the atom up without creating it; if no client ever set it, no window can
    // carry it.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);

    if (pidAtom == None)
        return 0;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // Asks for one 32-bit item of type CARDINAL at offset 0.
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success)
        return 0;

    long pid = 0;

    // Xlib hands format-32 data back as an array of long, so the pid is read as unsigned long, not
    // as a 32-bit int.
    if (data != nullptr && format == 32 && count == 1)
        pid = static_cast<long> (*reinterpret_cast<unsigned long*> (data));

    // Freed even when the format or count did not match.
    if (data != nullptr)
        XFree (data);

    return pid;
}

Window findShownWindow (Display* display, pid_t pid, const juce::String& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Only direct children of the root are searched, not their descendants.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};

        // Only viewable windows count, so a window that exists but is unmapped is not reported as
        // shown.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        const auto owner = processOf (display, children[i]);

        // A window whose owner says nothing is accepted on its title alone; one naming another
        // process is not.
        if (nameOf (display, children[i]) == title && (owner == 0 || owner == pid))
            found = children[i];
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

// A window that goes while it is looked at makes the server answer with an
// error, which must not end the test program.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

ProgramWindow::ProgramWindow()
{
    // nullptr opens the display named by DISPLAY; on failure display stays null and every method
    // backs out.
    display = XOpenDisplay (nullptr);
}

ProgramWindow::~ProgramWindow()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

// Polls every 20 ms until a match is found, keepWaiting returns false, or the deadline passes. A
// timeout of 0 still makes one search. window is overwritten on each try, so a failed wait leaves
// it 0.
bool ProgramWindow::waitUntilShown (pid_t pid, const juce::String& title, const std::function<bool()>& keepWaiting, int timeoutMs)
{
    if (display == nullptr)
        return false;

    // The search reads properties of windows that may vanish meanwhile; their errors are ignored
    // for its duration.
    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (window = findShownWindow (display, pid, title);
         window == 0 && keepWaiting() && juce::Time::getMillisecondCounter() < deadline;
         window = findShownWindow (display, pid, title))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    XSetErrorHandler (previousHandler);
    return window != 0;
}

bool ProgramWindow::isShown() const
{
    if (display == nullptr || window == 0)
        return false;

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    XWindowAttributes attributes {};
    // IsViewable means mapped, with all ancestors mapped.
    const auto shown = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    // Sync so that any error from the request reaches ignoreErrors before the old handler comes
    // back.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return shown;
}

juce::Rectangle<int> ProgramWindow::getScreenBounds() const
{
    if (display == nullptr || window == 0)
        return {};

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;
    juce::Rectangle<int> bounds;

    // The position comes from translating the window's origin to the root, because the attributes'
    // x and y are relative to the parent, which may be a window manager's frame.
    if (XGetWindowAttributes (display, window, &attributes) != 0
        && XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
        bounds = { x, y, attributes.width, attributes.height };

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return bounds;
}

void ProgramWindow::click (juce::Point<int> pointInWindow)
{
    if (display == nullptr || window == 0)
        return;

    // Adds the window's screen origin: (38, 15) in a window at (100, 200) is clicked at (138,
    // 215).
    const auto onScreen = pointInWindow + getScreenBounds().getPosition();

    // Screen -1 means the current screen; the press and release of button 1 follow at once.
    XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void ProgramWindow::drag (juce::Point<int> fromInWindow, juce::Point<int> toInWindow)
{
    if (display == nullptr || window == 0)
        return;

    const auto origin = getScreenBounds().getPosition();
    const auto from = fromInWindow + origin;
    const auto to = toInWindow + origin;
    // Twenty synced motion steps, so the receiver sees a drag rather than one jump.
    constexpr int steps = 20;

    XTestFakeMotionEvent (display, -1, from.x, from.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);

    for (int i = 1; i <= steps; ++i)
    {
        // Integer division: from (0, 0) to (10, 0), x is 10 * 1 / 20 = 0 at the first step and
        // reaches 10 at the twentieth.
        const auto at = from + (to - from) * i / steps;
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
    }

    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void ProgramWindow::moveTo (juce::Point<int> pointInWindow)
{
    if (display == nullptr || window == 0)
        return;

    const auto onScreen = pointInWindow + getScreenBounds().getPosition();
    XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
    XSync (display, False);
}

void ProgramWindow::takeKeyboard()
{
    if (display == nullptr || window == 0)
        return;

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);

    // Focus is set only if it is elsewhere; RevertToParent hands focus to the parent if this
    // window goes.
    if (focus != window)
        XSetInputFocus (display, window, RevertToParent, CurrentTime);

    XSync (display, False);
    XSetErrorHandler (previousHandler);
}

void ProgramWindow::pressKey (unsigned long keySymbol)
{
    if (display == nullptr || window == 0)
        return;

    // Takes the keyboard first, so the key reaches this window rather than whichever window had
    // focus.
    takeKeyboard();

    const auto code = XKeysymToKeycode (display, keySymbol);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XSync (display, False);
}

void ProgramWindow::clickCloseButton()
{
    // JUCE's title bar is 26 units high inside a border of 1 (4 on a window
    // with resizable edges); LookAndFeel_V4 puts the close button at its
    // right end, 1.2 times as wide as the bar is high. A point a little left
    // of the button's middle lies inside it with either border. The program
    // takes its scale from the same server as this process does.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Falls back to a scale of 1.0 when there is no primary display.
    const auto scale = primary != nullptr ? primary->scale : 1.0;
    const auto width = getScreenBounds().getWidth();

    const auto titleBarHeight = 26.0;
    const auto buttonWidth = (int) (titleBarHeight * 1.2);
    const auto border = 1.0;

    // At scale 1 on a window 500 wide, the button is 31 wide, so x = 500 - (1 + 15.5 + 2) = 481.5,
    // which rounds to 482, and y = 1 + 13 = 14.
    const auto x = (double) width - scale * (border + buttonWidth / 2.0 + 2.0);
    const auto y = scale * (border + titleBarHeight / 2.0);
    click ({ juce::roundToInt (x), juce::roundToInt (y) });
}

juce::Image ProgramWindow::capture() const
{
    const auto bounds = getScreenBounds();

    if (bounds.isEmpty())
        return {};

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    // Reads straight from the window in the server's pixel format. A failed read, as for a window
    // partly off screen, gives nullptr under the ignoring handler.
    auto* image = XGetImage (display, window, 0, 0, (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight(), AllPlanes, ZPixmap);
    XSetErrorHandler (previousHandler);

    if (image == nullptr)
        return {};

    // Not cleared, since every pixel is written below.
    juce::Image picture (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    // shiftOf counts a mask's trailing zero bits: 0xff0000 gives 16.
    const auto shiftOf = [] (unsigned long mask) { int shift = 0; while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; } return shift; };
    const auto redShift = shiftOf (image->red_mask), greenShift = shiftOf (image->green_mask), blueShift = shiftOf (image->blue_mask);

    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            // Each channel is masked and shifted down: with the masks 0xff0000, 0xff00 and 0xff,
            // red is (pixel >> 16) & 0xff.
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> redShift),
                                                    (juce::uint8) ((pixel & image->green_mask) >> greenShift),
                                                    (juce::uint8) ((pixel & image->blue_mask) >> blueShift)));
        }
    }

    // Frees the XImage together with its pixel data.
    XDestroyImage (image);
    return picture;
}
