#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>

// Decodes the bytes of an ad image (PNG, JPEG, GIF or a still WebP) into an
// ARGB or RGB image, or gives an invalid image.
//
// The bytes come from a server, so nothing here trusts them: the picture size
// is read from the header first and anything larger than maxSide on either
// side (or empty) is refused before a pixel is allocated. None of JUCE's image
// loaders is used: built against the system libpng and libjpeg, and in its own
// GIF reader, they crash on a damaged file.
//
// Nor is any picture allowed to hold its thread for long: each decoder looks
// at shouldStop (when given) between its rows, scans or pieces of data, and
// gives an invalid image soon after it returns true. And a picture within the
// size limits is refused when decoding it would take far more time or memory
// than its size calls for:
juce::Image decodeAdImage (const void* data, std::size_t size, int maxSide, const std::function<bool()>& shouldStop = {});

// A JPEG read in more scans than this is no picture, nor is one that libjpeg
// warns about (damaged data, a scan that does not follow from those before
// it). A usual progressive file has about ten scans; libjpeg walks every
// block of the picture in each, and a few megabytes can hold hundreds of
// thousands of scans.
constexpr int maxJpegScans = 100;

// A lossless WebP that could name more prefix-code groups than this is no
// picture. libwebp's own encoder writes a few dozen for a usual picture;
// libwebp builds the tables of every group before the first pixel, up to
// 20 KiB and tens of microseconds each, and a file of a few hundred kilobytes
// can name 65,536 groups.
constexpr int maxWebPPrefixCodeGroups = 1024;
