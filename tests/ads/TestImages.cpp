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
} // namespace testing_support
