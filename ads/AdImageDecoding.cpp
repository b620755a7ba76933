#include "ads/AdImageDecoding.h"

#include "ads/LosslessWebPHeader.h"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace
{
bool stopRequested (const std::function<bool()>& shouldStop) { return shouldStop && shouldStop(); }

// The compressed data is handed to libpng and libwebp in pieces of this size,
// with a look at the stop request between them: each piece is a few
// milliseconds of work for the decoder.
constexpr std::size_t pngPieceBytes = 64 * 1024;
constexpr std::size_t webpPieceBytes = 64 * 1024;

struct PictureSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::uint32_t littleEndian16 (const std::uint8_t* p) { return (std::uint32_t (p[1]) << 8) | p[0]; }

std::uint32_t littleEndian32 (const std::uint8_t* p) { return (littleEndian16 (p + 2) << 16) | littleEndian16 (p); }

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

// Pixels are written byte by byte, a line at a time, in the order JUCE keeps
// them on this platform: a picture has millions of them.
void setArgb (std::uint8_t* pixel, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    pixel[juce::PixelARGB::indexA] = alpha;
    pixel[juce::PixelARGB::indexR] = red;
    pixel[juce::PixelARGB::indexG] = green;
    pixel[juce::PixelARGB::indexB] = blue;
}

// Writes unpremultiplied 8-bit RGBA rows into a new ARGB image, premultiplied
// as JUCE's own PixelARGB::premultiply does it.
juce::Image imageFromRgba (const std::uint8_t* pixels, int width, int height, std::size_t stride)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto premultiplied = [] (std::uint8_t colour, unsigned alpha) { return std::uint8_t ((colour * alpha + 0x7F) >> 8); };

    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels + std::size_t (y) * stride;
        auto* line = bitmap.getLinePointer (y);

        for (int x = 0; x < width; ++x, source += 4, line += bitmap.pixelStride)
        {
            const unsigned alpha = source[3];

            if (alpha == 0xFF)
                setArgb (line, 0xFF, source[0], source[1], source[2]);
            else
                setArgb (line, source[3], premultiplied (source[0], alpha), premultiplied (source[1], alpha), premultiplied (source[2], alpha));
        }
    }

    return image;
}

// libpng's reader that is handed the file piece by piece: it stops between
// pieces and rows when asked to, and once it has every row it reads no more of
// the compressed data, where a few megabytes could inflate to gigabytes that
// the whole-file reader would still unpack (and throw away) at its end.
struct PngReading
{
    const std::function<bool()>* shouldStop;
    png_uint_32 maxSide;
    std::vector<std::uint8_t>* pixels;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool complete = false;
};

[[noreturn]] void pngFailed (png_structp png, png_const_charp) { png_longjmp (png, 1); }

void pngQuiet (png_structp, png_const_charp) {}

PngReading& readingOf (png_structp png) { return *static_cast<PngReading*> (png_get_progressive_ptr (png)); }

void pngHeaderRead (png_structp png, png_infop info)
{
    auto& reading = readingOf (png);
    int depth = 0, colourType = 0;
    png_get_IHDR (png, info, &reading.width, &reading.height, &depth, &colourType, nullptr, nullptr, nullptr);

    if (reading.width < 1 || reading.height < 1 || reading.width > reading.maxSide || reading.height > reading.maxSide)
        png_error (png, "size");

    // Every kind of pixel becomes 8-bit RGBA.
    png_set_expand (png);
    png_set_scale_16 (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    if (png_get_rowbytes (png, info) != std::size_t (reading.width) * 4)
        png_error (png, "format");

    try
    {
        reading.pixels->assign (std::size_t (reading.width) * reading.height * 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        png_error (png, "memory");
    }
}

void pngRowRead (png_structp png, png_bytep row, png_uint_32 rowNumber, int)
{
    auto& reading = readingOf (png);

    if (stopRequested (*reading.shouldStop))
        png_error (png, "stopped");

    if (row != nullptr && rowNumber < reading.height)
        png_progressive_combine_row (png, reading.pixels->data() + std::size_t (rowNumber) * reading.width * 4, row);
}

void pngEndRead (png_structp png, png_infop) { readingOf (png).complete = true; }

// Only plain C data lives in this frame, so jumping back out of libpng skips
// no destructor; the pixels belong to the caller.
bool readPng (const std::uint8_t* data, std::size_t size, int maxSide, const std::function<bool()>& shouldStop,
              std::vector<std::uint8_t>& pixels, png_uint_32& width, png_uint_32& height)
{
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngQuiet);

    if (png == nullptr)
        return false;

    auto* info = png_create_info_struct (png);

    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return false;
    }

    PngReading reading { &shouldStop, png_uint_32 (maxSide), &pixels };

    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return false;
    }

    png_set_user_limits (png, png_uint_32 (maxSide), png_uint_32 (maxSide));
    // Nothing but the pixels is read: every chunk that describes something
    // else (texts, some of them compressed, colour profiles, ...) is skipped
    // unread. Transparency (tRNS) is still taken.
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_progressive_read_fn (png, &reading, pngHeaderRead, pngRowRead, pngEndRead);

    for (std::size_t offset = 0; offset < size && ! reading.complete; offset += pngPieceBytes)
    {
        if (stopRequested (shouldStop))
            png_error (png, "stopped");

        png_process_data (png, info, const_cast<png_bytep> (data + offset), std::min (pngPieceBytes, size - offset));
    }

    // A file that ends before its last row is no picture.
    const auto complete = reading.complete;
    width = reading.width;
    height = reading.height;
    png_destroy_read_struct (&png, &info, nullptr);
    return complete;
}

juce::Image decodePng (const std::uint8_t* data, std::size_t size, int maxSide, const std::function<bool()>& shouldStop)
{
    std::vector<std::uint8_t> pixels;
    png_uint_32 width = 0, height = 0;

    if (! readPng (data, size, maxSide, shouldStop, pixels, width, height))
        return {};

    return imageFromRgba (pixels.data(), int (width), int (height), std::size_t (width) * 4);
}

// libjpeg's hooks: its errors, its warnings, and its progress reports (one
// for each row of blocks of every scan it reads, and one for each row it
// gives) when there are too many scans or a stop is asked for, all end the
// decode by jumping back out of the library.
struct JpegHooks
{
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    const std::function<bool()>* shouldStop;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegHooks*> (info->err)->jump, 1);
}

void jpegQuiet (j_common_ptr) {}

// Level -1 is a warning: the data is damaged, or a scan does not follow from
// the ones before it. libjpeg would go on regardless, and a file made of the
// same refinement scan many thousand times over takes it minutes.
void jpegMessage (j_common_ptr info, int level)
{
    if (level < 0)
        jpegFailed (info);
}

void jpegProgress (j_common_ptr info)
{
    const auto& hooks = *reinterpret_cast<JpegHooks*> (info->err);

    if (reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxJpegScans || stopRequested (*hooks.shouldStop))
        jpegFailed (info);
}

// Only plain C data lives in this frame, so jumping back out of libjpeg skips
// no destructor; the pixels belong to the caller.
bool readJpeg (const std::uint8_t* data, std::size_t size, JDIMENSION maxSide, const std::function<bool()>& shouldStop,
               std::vector<std::uint8_t>& pixels, JDIMENSION& width, JDIMENSION& height)
{
    jpeg_decompress_struct info;
    JpegHooks hooks;
    info.err = jpeg_std_error (&hooks.manager);
    hooks.manager.error_exit = jpegFailed;
    hooks.manager.output_message = jpegQuiet;
    hooks.manager.emit_message = jpegMessage;
    hooks.progress = {};
    hooks.progress.progress_monitor = jpegProgress;
    hooks.shouldStop = &shouldStop;

    if (setjmp (hooks.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }

    jpeg_create_decompress (&info);
    info.progress = &hooks.progress;
    jpeg_mem_src (&info, data, static_cast<unsigned long> (size));
    jpeg_read_header (&info, TRUE);

    // The size is judged as the decoder itself read it, before it allocates
    // anything for the pixels: a walk of the markers of its own would skip
    // bytes (a stuffed zero, fill bytes, stray data) differently and could
    // find another frame header than the one libjpeg goes by.
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > maxSide || info.image_height > maxSide)
        jpegFailed (reinterpret_cast<j_common_ptr> (&info));

    // Straight into the byte order of JUCE's RGB pixels.
    info.out_color_space = juce::PixelRGB::indexB == 0 ? JCS_EXT_BGR : JCS_RGB;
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

    // Whatever follows the last row is not read.
    jpeg_destroy_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const std::uint8_t* data, std::size_t size, int maxSide, const std::function<bool()>& shouldStop)
{
    std::vector<std::uint8_t> pixels;
    JDIMENSION width = 0, height = 0;

    if (! readJpeg (data, size, JDIMENSION (juce::jmax (0, maxSide)), shouldStop, pixels, width, height)
        || width < 1 || height < 1 || width > JDIMENSION (maxSide) || height > JDIMENSION (maxSide))
        return {};

    juce::Image image (juce::Image::RGB, int (width), int (height), false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < int (height); ++y)
        std::memcpy (bitmap.getLinePointer (y), pixels.data() + std::size_t (y) * width * 3, std::size_t (width) * 3);

    return image;
}

// The first picture of a GIF, decoded here rather than by JUCE's loader, which
// reads past its tables on damaged data.
class GifReader
{
public:
    GifReader (const std::uint8_t* bytes, std::size_t length, const std::function<bool()>& stop)
        : data (bytes), size (length), shouldStop (stop)
    {
    }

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

        for (std::size_t codes = 0; indices.size() < pixelCount; ++codes)
        {
            if (codes % codesBetweenStopChecks == 0 && stopRequested (shouldStop))
                return false;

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

    juce::Image makeImage (int width, int height, bool interlaced, const std::vector<std::uint8_t>& indices,
                           const std::uint8_t* palette, std::size_t colours, int transparent) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        static constexpr int passStart[] { 0, 4, 2, 1 };
        static constexpr int passStep[] { 8, 8, 4, 2 };
        int pass = 0, y = 0;
        std::size_t next = 0;

        for (int row = 0; row < height; ++row)
        {
            if (stopRequested (shouldStop))
                return {};

            auto* line = y < height ? bitmap.getLinePointer (y) : nullptr;

            for (int x = 0; x < width; ++x)
            {
                const auto index = indices[next++];

                if (line == nullptr || int (index) == transparent || index >= colours)
                    continue;

                const auto* rgb = palette + std::size_t (index) * 3;
                setArgb (line + x * bitmap.pixelStride, 0xFF, rgb[0], rgb[1], rgb[2]);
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

    // Between two checks this many codes give at most the whole picture, a
    // few milliseconds of work, and checking costs next to nothing.
    static constexpr std::size_t codesBetweenStopChecks = 4096;

    const std::uint8_t* data;
    std::size_t size;
    const std::function<bool()>& shouldStop;
    std::size_t pos = 0;
};

// The chunks of a WebP file that hold its picture. libwebp is handed a file
// rebuilt from these alone, so that it reads exactly the streams that were
// checked here, however the original was laid out.
struct WebPStreams
{
    const std::uint8_t* image = nullptr;
    std::size_t imageSize = 0;
    bool lossless = false;
    const std::uint8_t* alpha = nullptr; // a lossy picture's transparency
    std::size_t alphaSize = 0;
};

// Still pictures only: an animation is refused rather than shown as its first frame.
std::optional<WebPStreams> findWebPStreams (const std::uint8_t* data, std::size_t size)
{
    const auto end = std::min (size, std::size_t (littleEndian32 (data + 4)) + 8);
    WebPStreams streams;
    bool extended = false;

    for (std::size_t pos = 12; pos + 8 <= end;)
    {
        const auto* tag = data + pos;
        const auto length = std::size_t (littleEndian32 (data + pos + 4));
        const auto* payload = data + pos + 8;

        if (length > end - pos - 8)
            return std::nullopt;

        if (std::memcmp (tag, "VP8 ", 4) == 0 || std::memcmp (tag, "VP8L", 4) == 0)
        {
            streams.image = payload;
            streams.imageSize = length;
            streams.lossless = tag[3] == 'L';

            if (streams.lossless)
                streams.alpha = nullptr;

            return streams;
        }

        if (std::memcmp (tag, "VP8X", 4) == 0)
        {
            constexpr std::uint8_t animationFlag = 0x02;

            if (pos != 12 || length < 1 || (payload[0] & animationFlag) != 0)
                return std::nullopt;

            extended = true;
        }
        else if (std::memcmp (tag, "ANMF", 4) == 0)
        {
            return std::nullopt;
        }
        else if (std::memcmp (tag, "ALPH", 4) == 0 && extended && streams.alpha == nullptr)
        {
            streams.alpha = payload;
            streams.alphaSize = length;
        }

        pos += 8 + length + (length & 1);
    }

    return std::nullopt;
}

void appendChunk (std::vector<std::uint8_t>& file, const char* tag, const std::uint8_t* payload, std::size_t length)
{
    const auto put32 = [&file] (std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back (std::uint8_t (value >> shift));
    };

    file.insert (file.end(), tag, tag + 4);
    put32 (std::uint32_t (length));
    file.insert (file.end(), payload, payload + length);

    if ((length & 1) != 0)
        file.push_back (0);
}

std::vector<std::uint8_t> webpFileOf (const std::vector<std::uint8_t>& chunks)
{
    std::vector<std::uint8_t> file { 'R', 'I', 'F', 'F' };
    const auto riffSize = std::uint32_t (chunks.size() + 4);

    for (int shift = 0; shift < 32; shift += 8)
        file.push_back (std::uint8_t (riffSize >> shift));

    file.insert (file.end(), { 'W', 'E', 'B', 'P' });
    file.insert (file.end(), chunks.begin(), chunks.end());
    return file;
}

// Feeds the decoder a piece at a time, so that a stop request is seen
// between pieces. The rows come in as the data for them arrives; while none
// come, the next piece is twice as long, so a long lossless header (which
// libwebp reads again from its start each time it runs out) is read a few
// times at most.
juce::Image decodeWebPIncrementally (const std::vector<std::uint8_t>& file, int width, int height, const std::function<bool()>& shouldStop)
{
    // Straight into the image, premultiplied, in the byte order of JUCE's pixels.
    constexpr auto juceOrder = juce::PixelARGB::indexB == 0 ? MODE_bgrA : juce::PixelARGB::indexR == 0 ? MODE_rgbA : MODE_Argb;
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    auto* decoder = WebPINewRGB (juceOrder, bitmap.data, std::size_t (bitmap.lineStride) * std::size_t (height), bitmap.lineStride);

    if (decoder == nullptr)
        return {};

    auto status = VP8_STATUS_SUSPENDED;
    std::size_t fed = 0, step = webpPieceBytes;
    int rowsBefore = 0;

    while (status == VP8_STATUS_SUSPENDED && fed < file.size() && ! stopRequested (shouldStop))
    {
        fed = std::min (file.size(), fed + step);
        status = WebPIUpdate (decoder, file.data(), fed);

        int rows = 0;
        const auto madeRows = WebPIDecGetRGB (decoder, &rows, nullptr, nullptr, nullptr) != nullptr && rows > rowsBefore;
        step = madeRows ? webpPieceBytes : step * 2;
        rowsBefore = madeRows ? rows : rowsBefore;
    }

    WebPIDelete (decoder);
    return status == VP8_STATUS_OK && ! stopRequested (shouldStop) ? image : juce::Image();
}

juce::Image decodeWebP (const std::uint8_t* data, std::size_t size, int maxSide, const std::function<bool()>& shouldStop)
{
    const auto streams = findWebPStreams (data, size);

    if (! streams)
        return {};

    std::vector<std::uint8_t> chunks;
    appendChunk (chunks, streams->lossless ? "VP8L" : "VP8 ", streams->image, streams->imageSize);
    auto file = webpFileOf (chunks);

    int width = 0, height = 0;

    if (WebPGetInfo (file.data(), file.size(), &width, &height) == 0 || width < 1 || height < 1 || width > maxSide || height > maxSide)
        return {};

    // libwebp builds the tables of every prefix-code group a lossless stream
    // names before it decodes a pixel: that many are refused outright.
    const auto fewGroups = [] (std::optional<int> groups) { return groups && *groups <= maxWebPPrefixCodeGroups; };

    if (streams->lossless && ! fewGroups (LosslessWebPHeader::groupBoundOfImage (streams->image, streams->imageSize)))
        return {};

    if (streams->alpha != nullptr)
    {
        constexpr std::uint8_t losslessAlpha = 1;

        if (streams->alphaSize < 1
            || ((streams->alpha[0] & 3) == losslessAlpha
                && ! fewGroups (LosslessWebPHeader::groupBoundOfAlpha (streams->alpha + 1, streams->alphaSize - 1, width, height))))
            return {};

        // The extended layout: its header, the transparency, then the picture.
        const std::uint8_t header[] { 0x10, 0, 0, 0,
                                      std::uint8_t (width - 1), std::uint8_t ((width - 1) >> 8), std::uint8_t ((width - 1) >> 16),
                                      std::uint8_t (height - 1), std::uint8_t ((height - 1) >> 8), std::uint8_t ((height - 1) >> 16) };
        std::vector<std::uint8_t> extended;
        appendChunk (extended, "VP8X", header, sizeof (header));
        appendChunk (extended, "ALPH", streams->alpha, streams->alphaSize);
        extended.insert (extended.end(), chunks.begin(), chunks.end());
        file = webpFileOf (extended);
    }

    return decodeWebPIncrementally (file, width, height, shouldStop);
}
} // namespace

juce::Image decodeAdImage (const void* bytes, std::size_t size, int maxSide, const std::function<bool()>& shouldStop)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes);

    if (data == nullptr || size == 0)
        return {};

    const auto limit = std::uint32_t (juce::jmax (0, maxSide));

    if (isGif (data, size))
        return GifReader (data, size, shouldStop).read (limit);

    // libjpeg's own reading of the header decides a JPEG's size.
    if (isJpeg (data, size))
        return decodeJpeg (data, size, maxSide, shouldStop);

    // Every size reader fills both sides or gives nothing; a picture of no
    // known kind, or without a size, is {0, 0} here and refused below.
    const auto declared = isPng (data, size)  ? pngSize (data, size).value_or (PictureSize {})
                        : isWebP (data, size) ? webpSize (data, size).value_or (PictureSize {})
                                              : PictureSize {};

    if (declared.width < 1 || declared.width > limit || declared.height < 1 || declared.height > limit)
        return {};

    if (isPng (data, size))
        return decodePng (data, size, maxSide, shouldStop);

    return decodeWebP (data, size, maxSide, shouldStop);
}
