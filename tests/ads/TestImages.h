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
// Of pixels that follow no pattern (the same for the same size), so that the
// file is about as long as the picture allows.
std::string noiseWebpBytes (int width, int height, bool lossless);
std::string gifBytes (int width, int height); // one red pixel's data, any declared size

// A GIF of the given palette indices, row by row from the top, written with
// 9-bit codes and a clear code often enough that the code size never grows.
std::string encodedGif (int width, int height, const std::vector<juce::Colour>& palette,
                        const std::vector<std::uint8_t>& indices, bool interlaced, int transparentIndex = -1);

// Pictures within every size limit that cost a decoder far more than their
// size: those a hostile server would send.
//
// A grey progressive JPEG whose scans follow one another as they should, as
// many as asked for (2 to 883): one for the DC coefficients, then the AC
// coefficients one at a time, in more and more steps of precision.
std::string progressiveJpegBytes (int width, int height, int scans);

// A grey progressive JPEG in three scans, whose last (a refinement of every AC
// coefficient) then comes again and again until the file is nearly `bytes`
// long. Each repeat is a few bytes, and libjpeg reads it over every block of
// the picture.
std::string jpegRepeatingARefinementScan (int width, int height, std::size_t bytes);

// A grey PNG of one pixel whose compressed data goes on after that pixel's
// row, with zeros of about a thousand times the file's length, until the file
// is nearly `bytes` long.
std::string pngWithDataPastItsLastRow (std::size_t bytes);

// A black lossless WebP whose entropy image names `groups` prefix-code groups
// (up to 65,536, and the picture must have a block of 4 x 4 pixels for each).
// With longCodes every group's codes are long (a colour cache of 2,048
// entries, many codes of 15 bits) and the pixels are copies; otherwise they
// are a few bits each and the pixels take none.
std::string webpWithPrefixCodeGroups (int width, int height, int groups, bool longCodes);

// A lossy WebP whose transparency is a lossless stream naming `groups`
// prefix-code groups as above.
std::string webpWithPrefixCodeGroupsInItsAlpha (int width, int height, int groups);
} // namespace testing_support
