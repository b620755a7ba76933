#include "editor/VontaSlider.h"

#include <cmath>

namespace
{
bool isRightButton (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown();
}

void callIfSet (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

VontaSlider::VontaSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // Plain drags move the dial with the mouse; Shift or Command switches to the
    // finer velocity mode for as long as the key is held.
    setVelocityModeParameters (1.0, 1, 0.0, true,
                               static_cast<juce::ModifierKeys::Flags> (juce::ModifierKeys::shiftModifier
                                                                       | juce::ModifierKeys::commandModifier));
}

void VontaSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (isRightButton (e))
        return;

    callIfSet (onMouseEnter);
    juce::Slider::mouseEnter (e);
}

void VontaSlider::mouseExit (const juce::MouseEvent& e)
{
    if (isRightButton (e))
        return;

    callIfSet (onMouseExit);
    juce::Slider::mouseExit (e);
}

void VontaSlider::mouseDown (const juce::MouseEvent& e)
{
    callIfSet (onMouseDown);

    if (isRightButton (e))
        return;

    isDragging = true;
    juce::Slider::mouseDown (e);
}

void VontaSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isRightButton (e))
        return;

    callIfSet (onMouseDrag);
    juce::Slider::mouseDrag (e);
}

void VontaSlider::mouseUp (const juce::MouseEvent& e)
{
    if (isRightButton (e))
        return;

    isDragging = false;
    callIfSet (onMouseUp);
    juce::Slider::mouseUp (e);
}

// juce::Slider resets on any double-click; the right button must not change the
// value, so its double-clicks stop here like its presses do.
void VontaSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    juce::Slider::mouseDoubleClick (e);
}

juce::MouseCursor VontaSlider::getMouseCursor()
{
    return isDragging ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

double VontaSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    // A slider without an interval of its own still lands on whole numbers
    // when the drag ends up very close to one.
    if (snapToWholeNumbers && getInterval() == 0.0)
    {
        const auto whole = std::round (attemptedValue);

        if (std::abs (attemptedValue - whole) <= 0.05)
            return whole;
    }

    return attemptedValue;
}
