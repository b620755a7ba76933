#include "TestImages.h"

#include <webp/encode.h>

#include <vector>

namespace testing_support
{
namespace
{
juce::Image filled (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

std::string toBytes (const juce::MemoryOutputStream& stream)
{
    return std::string (static_cast<const char*> (stream.getData()), stream.getDataSize());
}
} // namespace

std::string pngBytes (int width, int height, juce::Colour colour)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (filled (width, height, colour), stream);
    return toBytes (stream);
}

std::string jpegBytes (int width, int height, juce::Colour colour)
{
    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat format;
    format.setQuality (1.0f);
    format.writeImageToStream (filled (width, height, colour), stream);
    return toBytes (stream);
}

std::string webpBytes (int width, int height, juce::Colour colour)
{
    std::vector<uint8_t> rgba;

    for (int i = 0; i < width * height; ++i)
        rgba.insert (rgba.end(), { colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha() });

    uint8_t* output = nullptr;
    const auto size = WebPEncodeLosslessRGBA (rgba.data(), width, height, width * 4, &output);
    std::string bytes (reinterpret_cast<const char*> (output), size);
    WebPFree (output);
    return bytes;
}

std::string gifBytes (int width, int height)
{
    const auto w0 = static_cast<char> (width & 0xFF), w1 = static_cast<char> (width >> 8);
    const auto h0 = static_cast<char> (height & 0xFF), h1 = static_cast<char> (height >> 8);

    // GIF89a, a two-colour palette (red, black), one image descriptor and the
    // LZW codes clear, 0, end: a single red pixel.
    const char bytes[] = { 'G', 'I', 'F', '8', '9', 'a', w0, w1, h0, h1, char (0x80), 0, 0,
                           char (0xFF), 0, 0, 0, 0, 0,
                           ',', 0, 0, 0, 0, w0, w1, h0, h1, 0,
                           2, 2, 0x44, 0x01, 0,
                           ';' };
    return std::string (bytes, sizeof (bytes));
}
std::string encodedGif (int width, int height, const std::vector<juce::Colour>& palette,
                        const std::vector<std::uint8_t>& indices, bool interlaced, int transparentIndex)
{
    std::string out = "GIF89a";
    const auto put16 = [&out] (int v) { out += char (v & 0xFF); out += char ((v >> 8) & 0xFF); };

    put16 (width);
    put16 (height);
    out += char (0xF7); // a global palette of 256 colours
    out += '\0';
    out += '\0';

    for (int i = 0; i < 256; ++i)
    {
        const auto c = i < int (palette.size()) ? palette[size_t (i)] : juce::Colours::black;
        out += char (c.getRed());
        out += char (c.getGreen());
        out += char (c.getBlue());
    }

    if (transparentIndex >= 0)
        out += std::string ("\x21\xF9\x04\x01\x00\x00", 6) + char (transparentIndex) + '\0';

    out += ',';
    put16 (0);
    put16 (0);
    put16 (width);
    put16 (height);
    out += char (interlaced ? 0x40 : 0);
    out += char (8); // the minimum code size

    std::vector<int> rows;

    if (interlaced)
    {
        for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
            for (int y = start; y < height; y += step)
                rows.push_back (y);
    }
    else
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (y);
    }

    std::string packed;
    std::uint32_t bits = 0;
    int bitCount = 0;
    const auto emit = [&] (int code)
    {
        bits |= std::uint32_t (code) << bitCount;
        bitCount += 9;

        while (bitCount >= 8)
        {
            packed += char (bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    };

    int sinceClear = 0;

    for (int y : rows)
    {
        for (int x = 0; x < width; ++x)
        {
            if (sinceClear++ % 200 == 0)
                emit (256);

            emit (indices[size_t (y * width + x)]);
        }
    }

    emit (257);

    if (bitCount > 0)
        packed += char (bits & 0xFF);

    for (size_t i = 0; i < packed.size(); i += 255)
    {
        const auto chunk = packed.substr (i, 255);
        out += char (chunk.size());
        out += chunk;
    }

    out += '\0';
    out += ';';
    return out;
}
} // namespace testing_support
