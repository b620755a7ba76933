#include "ads/AdImageDecoding.h"

#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace
{
struct PictureSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::uint32_t littleEndian16 (const std::uint8_t* p) { return (std::uint32_t (p[1]) << 8) | p[0]; }

std::uint32_t bigEndian32 (const std::uint8_t* p)
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
}

bool isPng (const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t signature[] { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    return size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

bool isJpeg (const std::uint8_t* data, std::size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

bool isGif (const std::uint8_t* data, std::size_t size)
{
    return size >= 6 && (std::memcmp (data, "GIF87a", 6) == 0 || std::memcmp (data, "GIF89a", 6) == 0);
}

bool isWebP (const std::uint8_t* data, std::size_t size)
{
    return size >= 12 && std::memcmp (data, "RIFF", 4) == 0 && std::memcmp (data + 8, "WEBP", 4) == 0;
}

//==============================================================================
// Sizes as the headers declare them.

std::optional<PictureSize> pngSize (const std::uint8_t* data, std::size_t size)
{
    if (size < 24 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return std::nullopt;

    return PictureSize { bigEndian32 (data + 16), bigEndian32 (data + 20) };
}

std::optional<PictureSize> webpSize (const std::uint8_t* data, std::size_t size)
{
    int width = 0, height = 0;

    if (WebPGetInfo (data, size, &width, &height) == 0 || width < 0 || height < 0)
        return std::nullopt;

    return PictureSize { std::uint32_t (width), std::uint32_t (height) };
}

//==============================================================================
// Decoders.

// Writes unpremultiplied 8-bit RGBA rows into a new ARGB image.
juce::Image imageFromRgba (const std::uint8_t* pixels, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels + std::size_t (y) * std::size_t (width) * 4;

        for (int x = 0; x < width; ++x, source += 4)
        {
            juce::PixelARGB pixel (source[3], source[0], source[1], source[2]);
            pixel.premultiply();
            *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = pixel;
        }
    }

    return image;
}

// libpng's simplified interface keeps its error handling inside the library.
juce::Image decodePng (const std::uint8_t* data, std::size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels (PNG_IMAGE_SIZE (png));

    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
        return {};

    return imageFromRgba (pixels.data(), int (png.width), int (png.height));
}

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegQuiet (j_common_ptr) {}

// Only plain C data lives in this frame, so jumping back out of libjpeg skips
// no destructor; the pixels belong to the caller.
bool readJpeg (const std::uint8_t* data, std::size_t size, JDIMENSION maxSide, std::vector<std::uint8_t>& pixels,
               JDIMENSION& width, JDIMENSION& height)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;

    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }

    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, data, static_cast<unsigned long> (size));
    jpeg_read_header (&info, TRUE);

    // The size is judged as the decoder itself read it, before it allocates
    // anything for the pixels: a walk of the markers of its own would skip
    // bytes (a stuffed zero, fill bytes, stray data) differently and could
    // find another frame header than the one libjpeg goes by.
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > maxSide || info.image_height > maxSide)
        jpegFailed (reinterpret_cast<j_common_ptr> (&info));

    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);

    width = info.output_width;
    height = info.output_height;

    if (info.output_components != 3)
        jpegFailed (reinterpret_cast<j_common_ptr> (&info));

    pixels.resize (std::size_t (width) * height * 3);

    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels.data() + std::size_t (info.output_scanline) * width * 3;
        jpeg_read_scanlines (&info, &row, 1);
    }

    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const std::uint8_t* data, std::size_t size, int maxSide)
{
    std::vector<std::uint8_t> pixels;
    JDIMENSION width = 0, height = 0;

    if (! readJpeg (data, size, JDIMENSION (juce::jmax (0, maxSide)), pixels, width, height)
        || width < 1 || height < 1 || width > JDIMENSION (maxSide) || height > JDIMENSION (maxSide))
        return {};

    juce::Image image (juce::Image::RGB, int (width), int (height), false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < int (height); ++y)
    {
        const auto* source = pixels.data() + std::size_t (y) * width * 3;

        for (int x = 0; x < int (width); ++x, source += 3)
            reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y))->setARGB (0xFF, source[0], source[1], source[2]);
    }

    return image;
}

// The first picture of a GIF, decoded here rather than by JUCE's loader, which
// reads past its tables on damaged data.
class GifReader
{
public:
    GifReader (const std::uint8_t* bytes, std::size_t length) : data (bytes), size (length) {}

    juce::Image read (std::uint32_t maxSide)
    {
        if (size < 13)
            return {};

        const auto screenWidth = littleEndian16 (data + 6);
        const auto screenHeight = littleEndian16 (data + 8);

        if (screenWidth < 1 || screenHeight < 1 || screenWidth > maxSide || screenHeight > maxSide)
            return {};

        pos = 13;
        const std::uint8_t* globalPalette = nullptr;
        std::size_t globalColours = 0;

        if ((data[10] & 0x80) != 0 && ! takePalette (data[10], globalPalette, globalColours))
            return {};

        int transparent = -1;

        while (pos < size)
        {
            const auto introducer = data[pos++];

            if (introducer == ';')
                return {};

            if (introducer == '!')
            {
                if (! readExtension (transparent))
                    return {};

                continue;
            }

            if (introducer != ',')
                return {};

            if (pos + 9 > size)
                return {};

            const auto width = littleEndian16 (data + pos + 4);
            const auto height = littleEndian16 (data + pos + 6);
            const auto flags = data[pos + 8];
            pos += 9;

            if (width < 1 || height < 1 || width > maxSide || height > maxSide)
                return {};

            const std::uint8_t* palette = globalPalette;
            std::size_t colours = globalColours;

            if ((flags & 0x80) != 0 && ! takePalette (flags, palette, colours))
                return {};

            if (palette == nullptr)
                return {};

            std::vector<std::uint8_t> indices;

            if (! decodeIndices (std::size_t (width) * height, indices))
                return {};

            return makeImage (int (width), int (height), (flags & 0x40) != 0, indices, palette, colours, transparent);
        }

        return {};
    }

private:
    bool takePalette (std::uint8_t flags, const std::uint8_t*& palette, std::size_t& colours)
    {
        colours = std::size_t (2) << (flags & 7);

        if (pos + colours * 3 > size)
            return false;

        palette = data + pos;
        pos += colours * 3;
        return true;
    }

    bool skipSubBlocks()
    {
        while (pos < size)
        {
            const auto length = data[pos++];

            if (length == 0)
                return true;

            pos += length;
        }

        return false;
    }

    bool readExtension (int& transparent)
    {
        if (pos >= size)
            return false;

        const auto label = data[pos++];

        // A graphic control block names the transparent colour of the next picture.
        if (label == 0xF9 && pos + 5 <= size && data[pos] >= 4)
            transparent = (data[pos + 1] & 1) != 0 ? int (data[pos + 4]) : -1;

        return skipSubBlocks();
    }

    bool decodeIndices (std::size_t pixelCount, std::vector<std::uint8_t>& indices)
    {
        if (pos >= size)
            return false;

        const int minCodeSize = data[pos++];

        if (minCodeSize < 2 || minCodeSize > 8)
            return false;

        std::vector<std::uint8_t> stream;

        while (pos < size && data[pos] != 0)
        {
            const std::size_t length = data[pos++];

            if (pos + length > size)
                return false;

            stream.insert (stream.end(), data + pos, data + pos + length);
            pos += length;
        }

        constexpr int maxCodes = 4096;
        std::vector<std::uint16_t> prefix (maxCodes);
        std::vector<std::uint8_t> suffix (maxCodes), pending;
        pending.reserve (maxCodes + 1);

        const int clearCode = 1 << minCodeSize;
        const int endCode = clearCode + 1;
        int codeSize = minCodeSize + 1;
        int nextCode = clearCode + 2;
        int previous = -1;
        std::uint8_t first = 0;
        std::size_t bitPos = 0;

        for (int i = 0; i < clearCode; ++i)
            suffix[size_t (i)] = std::uint8_t (i);

        indices.clear();
        indices.reserve (pixelCount);

        while (indices.size() < pixelCount)
        {
            if (bitPos + std::size_t (codeSize) > stream.size() * 8)
                break; // a picture cut short keeps what arrived

            int code = 0;

            for (int bit = 0; bit < codeSize; ++bit, ++bitPos)
                code |= ((stream[bitPos >> 3] >> (bitPos & 7)) & 1) << bit;

            if (code == clearCode)
            {
                codeSize = minCodeSize + 1;
                nextCode = clearCode + 2;
                previous = -1;
                continue;
            }

            if (code == endCode)
                break;

            if (previous < 0)
            {
                if (code > clearCode)
                    return false;

                first = std::uint8_t (code);
                indices.push_back (first);
                previous = code;
                continue;
            }

            const int current = code;
            pending.clear();

            if (code > nextCode || (code == nextCode && nextCode >= maxCodes))
                return false;

            if (code == nextCode)
            {
                pending.push_back (first);
                code = previous;
            }

            while (code > endCode)
            {
                pending.push_back (suffix[size_t (code)]);
                code = prefix[size_t (code)];
            }

            if (code >= clearCode)
                return false;

            first = std::uint8_t (code);
            pending.push_back (first);

            for (auto it = pending.rbegin(); it != pending.rend() && indices.size() < pixelCount; ++it)
                indices.push_back (*it);

            if (nextCode < maxCodes)
            {
                prefix[size_t (nextCode)] = std::uint16_t (previous);
                suffix[size_t (nextCode)] = first;

                if (++nextCode == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }

            previous = current;
        }

        if (indices.empty())
            return false;

        indices.resize (pixelCount, 0);
        return true;
    }

    static juce::Image makeImage (int width, int height, bool interlaced, const std::vector<std::uint8_t>& indices,
                                  const std::uint8_t* palette, std::size_t colours, int transparent)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        static constexpr int passStart[] { 0, 4, 2, 1 };
        static constexpr int passStep[] { 8, 8, 4, 2 };
        int pass = 0, y = 0;
        std::size_t next = 0;

        for (int row = 0; row < height; ++row)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto index = indices[next++];

                if (y >= height || int (index) == transparent || index >= colours)
                    continue;

                const auto* rgb = palette + std::size_t (index) * 3;
                *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = juce::PixelARGB (0xFF, rgb[0], rgb[1], rgb[2]);
            }

            if (! interlaced)
            {
                ++y;
                continue;
            }

            y += passStep[pass];

            while (y >= height && pass < 3)
                y = passStart[++pass];
        }

        return image;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// Still pictures only: an animation is refused rather than shown as its first frame.
juce::Image decodeWebP (const std::uint8_t* data, std::size_t size)
{
    WebPBitstreamFeatures features;

    if (WebPGetFeatures (data, size, &features) != VP8_STATUS_OK || features.has_animation != 0)
        return {};

    int width = 0, height = 0;
    auto* pixels = WebPDecodeRGBA (data, size, &width, &height);

    if (pixels == nullptr)
        return {};

    auto image = imageFromRgba (pixels, width, height);
    WebPFree (pixels);
    return image;
}
} // namespace

juce::Image decodeAdImage (const void* bytes, std::size_t size, int maxSide)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes);

    if (data == nullptr || size == 0)
        return {};

    const auto limit = std::uint32_t (juce::jmax (0, maxSide));

    if (isGif (data, size))
        return GifReader (data, size).read (limit);

    // libjpeg's own reading of the header decides a JPEG's size.
    if (isJpeg (data, size))
        return decodeJpeg (data, size, maxSide);

    // Every size reader fills both sides or gives nothing; a picture of no
    // known kind, or without a size, is {0, 0} here and refused below.
    const auto declared = isPng (data, size)  ? pngSize (data, size).value_or (PictureSize {})
                        : isWebP (data, size) ? webpSize (data, size).value_or (PictureSize {})
                                              : PictureSize {};

    if (declared.width < 1 || declared.width > limit || declared.height < 1 || declared.height > limit)
        return {};

    if (isPng (data, size))
        return decodePng (data, size);

    return decodeWebP (data, size);
}
