#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The face of a text button: a rounded, filled rectangle `width` units wide
// and 26 high, with an inset border when borderThickness is above 0. The text
// itself is drawn over it by SvgButton.
std::unique_ptr<juce::Drawable> createButtonFaceDrawable (juce::Colour fillColour,
                                                          juce::Colour borderColour,
                                                          float width,
                                                          float borderThickness);
