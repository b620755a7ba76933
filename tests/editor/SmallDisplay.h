#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// A test program that links SmallDisplay.cpp runs on a virtual X display of
// its own, 1024 x 768: too small for the editor at UI scale 1.5 (1193 x 749
// with its margin) and large enough at 1.0 (822 x 526). JUCE and the test
// set-up connect to the display once per process, so the server is started,
// and DISPLAY pointed at it, before main; it is stopped when the program ends.
namespace small_display
{
constexpr int width = 1024;
constexpr int height = 768;

// Empty when the display is up and DISPLAY names it; otherwise what went wrong.
juce::String problem();

// Success when the display is up and is the primary display JUCE draws on.
::testing::AssertionResult isInUse();
} // namespace small_display
