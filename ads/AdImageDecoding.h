#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Decodes the bytes of an ad image (PNG, JPEG, GIF or a still WebP) into an
// ARGB or RGB image, or gives an invalid image.
//
// The bytes come from a server, so nothing here trusts them: the picture size
// is read from the header first and anything larger than maxSide on either
// side (or empty) is refused before a pixel is allocated. None of JUCE's image
// loaders is used: built against the system libpng and libjpeg, and in its own
// GIF reader, they crash on a damaged file.
juce::Image decodeAdImage (const void* data, std::size_t size, int maxSide);
