#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <sys/types.h>

typedef struct _XDisplay Display;

// A program's top-level window as the X server has it, found and clicked from
// outside the program: the clicks go through the server (XTEST), as a user's
// would, and reach the program by its own event handling.
class ProgramWindow
{
public:
    ProgramWindow();
    ~ProgramWindow();

    // Waits until the process shows a window with this title, for as long as
    // keepWaiting says so and at most the given time. Returns whether it did.
    bool waitUntilShown (pid_t pid, const juce::String& title, const std::function<bool()>& keepWaiting, int timeoutMs);

    // Whether the window found is still shown.
    bool isShown() const;

    // Where the window lies on the screen, in the server's pixels.
    juce::Rectangle<int> getScreenBounds() const;

    // Presses and releases the left button at a point of the window.
    void click (juce::Point<int> pointInWindow);

    // Presses the left button at one point of the window, moves to the other
    // in small steps, as a hand does, and releases it there.
    void drag (juce::Point<int> fromInWindow, juce::Point<int> toInWindow);

    // Moves the pointer to a point of the window without pressing anything.
    void moveTo (juce::Point<int> pointInWindow);

    // Gives the window the keyboard, as a click into it would. A window that
    // has it already keeps it, and hears nothing of it.
    void takeKeyboard();

    // Gives the window the keyboard and presses and releases a key there (an
    // X key symbol, such as XK_Return).
    void pressKey (unsigned long keySymbol);

    // Clicks the close button that JUCE draws in the title bar of a document
    // window without a native title bar, as under a bare X server.
    void clickCloseButton();

    // The window's pixels as the server has them.
    juce::Image capture() const;

private:
    ::Display* display = nullptr;
    unsigned long window = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgramWindow)
};
