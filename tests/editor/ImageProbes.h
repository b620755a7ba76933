#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace image_probes
{
// Paints the component and its children into a transparent image, as a host
// window at the given UI scale would.
juce::Image render (juce::Component& component, float scale = 1.0f);

// Every channel within the tolerance (the image stores premultiplied pixels,
// so translucent colours come back a little off).
::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

// Pixels within the area whose colour is the given one within the tolerance.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

// Whether any pixel of the area is not fully transparent.
bool anyPainted (const juce::Image& image, juce::Rectangle<int> area);
} // namespace image_probes
