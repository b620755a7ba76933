#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The dial inside the rate knob: a rotary slider that ignores the right mouse
// button, shows a hand cursor and reports hovering through hooks.
class VontaSlider : public juce::Slider
{
public:
    VontaSlider();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    std::function<void()> onMouseDown;
    std::function<void()> onMouseUp;
    std::function<void()> onMouseDrag;
    bool isDragging = false;
    bool snapToWholeNumbers = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VontaSlider)
};
