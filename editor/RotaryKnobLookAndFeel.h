#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the rate dial: a 288-degree track, the value arc over it and a short
// pointer, all in the hover colour while the mouse is over the dial.
class RotaryKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    bool hovered = false;
};
