#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace testing_support
{
// Real, tiny image files made on the spot, as the bytes a server would send.
// Every picture is filled with one opaque colour.
std::string pngBytes (int width, int height, juce::Colour colour);
std::string jpegBytes (int width, int height, juce::Colour colour);
std::string webpBytes (int width, int height, juce::Colour colour); // lossless
std::string gifBytes (int width, int height); // one red pixel's data, any declared size
} // namespace testing_support
