/*
 * Hosts a component in a bare top-level juce::Component that it adds to the desktop, and feeds
 * mouse events straight into that window's peer, so JUCE's own dispatch runs. Every public action
 * ends in send, which does nothing while the window has no peer. The destructor moves the pointer
 * out before taking the window off the desktop, so the content still gets its exit.
 */
#include "DesktopWindow.h"

namespace
{
// Left of and above the middle of the screen, where the virtual display keeps
// its pointer, so no real pointer event reaches the window.
const juce::Point<int> windowOrigin { 20, 20 };
} // namespace

DesktopWindow::DesktopWindow (juce::Component& content)
{
    open (content, windowOrigin);
}

DesktopWindow::DesktopWindow (juce::Component& content, juce::Point<int> pointUnderRealPointer)
{
    // Example: with the real pointer at (500, 300) and the point (10, 10), the window opens at
    // (490, 290), so content point (10, 10) lies under the pointer.
    open (content, juce::Desktop::getMousePosition() - pointUnderRealPointer);
}

void DesktopWindow::open (juce::Component& content, juce::Point<int> origin)
{
    window.setOpaque (false);
    window.addAndMakeVisible (content);
    // With the content at the window's origin, window coordinates equal content coordinates, so
    // send can hand positions to the peer unchanged.
    content.setTopLeftPosition (0, 0);
    // jmax keeps the window at least 1 by 1 even when the content has zero width or height.
    window.setBounds (juce::Rectangle<int> (origin.x, origin.y,
                                            juce::jmax (1, content.getWidth()),
                                            juce::jmax (1, content.getHeight())));
    window.setVisible (true);
    // The peer exists only from here on; until then send would drop every event.
    window.addToDesktop (0);
}

DesktopWindow::~DesktopWindow()
{
    leave();
    // The pointer must leave while the peer still exists, or the exit event could not be
    // delivered.
    window.removeFromDesktop();
    window.removeAllChildren();
}

void DesktopWindow::send (juce::Point<float> position, juce::ModifierKeys mods)
{
    // Every event is sent as a plain mouse with default pressure and orientation and the current
    // time. Successive presses at one spot can therefore arrive close enough together to count as
    // a double-click.
    if (auto* peer = window.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
}

void DesktopWindow::moveTo (juce::Point<float> position, juce::ModifierKeys mods)
{
    send (position, mods);
}

void DesktopWindow::press (juce::Point<float> position, juce::ModifierKeys mods)
{
    send (position, mods);
}

void DesktopWindow::release (juce::Point<float> position, juce::ModifierKeys mods)
{
    // Dropping the button flags is what JUCE reads as the button going up at this position.
    send (position, mods.withoutMouseButtons());
}

void DesktopWindow::click (juce::Point<float> position, juce::ModifierKeys button)
{
    moveTo (position);
    press (position, button);
    release (position);
}

void DesktopWindow::leave()
{
    // The window spans from (0, 0) to the content's size, so (-50, -50) is always outside it, and
    // JUCE dispatches an exit to whatever the pointer was over.
    send ({ -50.0f, -50.0f }, {});
}
