#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{
// Real, tiny image files made on the spot, as the bytes a server would send.
// Every picture is filled with one opaque colour.
std::string pngBytes (int width, int height, juce::Colour colour);
std::string jpegBytes (int width, int height, juce::Colour colour);
std::string webpBytes (int width, int height, juce::Colour colour); // lossless
std::string gifBytes (int width, int height); // one red pixel's data, any declared size

// A GIF of the given palette indices, row by row from the top, written with
// 9-bit codes and a clear code often enough that the code size never grows.
std::string encodedGif (int width, int height, const std::vector<juce::Colour>& palette,
                        const std::vector<std::uint8_t>& indices, bool interlaced, int transparentIndex = -1);
} // namespace testing_support
