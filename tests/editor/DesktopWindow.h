#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a component in a window of its own and feeds that window mouse events
// the way the window system does, so JUCE's whole dispatch runs: enter and
// exit, clicks, drags, double-clicks and the mouse-over state.
class DesktopWindow
{
public:
    explicit DesktopWindow (juce::Component& content);

    // Places the window so that the given point of the content lies under the
    // real pointer, for code that asks where the pointer really is (such as
    // juce::Component::isMouseOver). The pointer itself is never moved.
    DesktopWindow (juce::Component& content, juce::Point<int> pointUnderRealPointer);
    ~DesktopWindow();

    // Positions are in the content's coordinates.
    void moveTo (juce::Point<float> position, juce::ModifierKeys mods = {});
    void press (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Point<float> position, juce::ModifierKeys mods = {});
    void click (juce::Point<float> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

    // Moves the pointer out of the window.
    void leave();

private:
    void open (juce::Component& content, juce::Point<int> origin);
    void send (juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component window;
};
