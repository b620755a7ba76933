#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads the start of a lossless WebP image stream (the payload of a VP8L chunk,
// or of an ALPH chunk after its first byte) as libwebp reads it, up to the point
// where libwebp builds the tables of the image's prefix-code groups.
//
// libwebp builds every group's tables before it decodes a pixel, and the
// stream names how many there are in a sub-image (the entropy image) that
// only decoding can reveal: up to 65,536 groups, each of up to five tables of
// several thousand entries, gigabytes and many seconds for a picture of a
// megabyte or so. So the reader decodes what libwebp decodes first (the
// transforms and their sub-images, then the entropy image), bit for bit, and
// gives a bound on the groups: one more than the largest group a literal pixel
// of the entropy image names. Every other pixel there is a copy of an earlier
// one or a colour-cache entry (an earlier pixel, or zero), so no group above
// that bound can be named.
class LosslessWebPHeader
{
public:
    // The most prefix-code groups the stream's main image can name, or nothing
    // when its header is not one libwebp would read (or reads past its end).
    // The VP8L chunk's stream starts with its own signature and size; an
    // alpha stream does not, and takes its size from the picture.
    static std::optional<int> groupBoundOfImage (const std::uint8_t* chunk, std::size_t size);
    static std::optional<int> groupBoundOfAlpha (const std::uint8_t* stream, std::size_t size, int width, int height);

private:
    LosslessWebPHeader() = delete;
};
