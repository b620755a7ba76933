#include "TestImages.h"

#include "ads/AdImageDecoding.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
constexpr int maxSide = 64;

struct Sample
{
    const char* format;
    std::string bytes;
};

std::vector<Sample> samples()
{
    const auto colour = juce::Colour (0xFF2080C0u);
    return { { "PNG", pngBytes (5, 3, colour) },
             { "JPEG", jpegBytes (5, 3, colour) },
             { "GIF", gifBytes (1, 1) },
             { "GIF, interlaced and transparent",
               encodedGif (4, 9, { colour, juce::Colours::white }, std::vector<std::uint8_t> (36, 1), true, 0) },
             { "WebP", webpBytes (5, 3, colour) } };
}

// A JPEG whose frame header moves behind a stuffed zero (FF 00) and an APP1
// segment that carries a second frame header of another size. libjpeg drops
// the stuffed zero and the bytes after it up to the next marker, then skips
// the APP1 segment whole; a walk that took FF 00 for a marker with a length
// would land on the header inside the segment instead.
std::string withFrameHeaderBehindAStuffedZero (const std::string& jpeg, int hiddenWidth, int hiddenHeight, bool libjpegReadsHidden)
{
    const auto start = jpeg.find ("\xFF\xC0");
    const auto length = (size_t (static_cast<unsigned char> (jpeg[start + 2])) << 8) | static_cast<unsigned char> (jpeg[start + 3]);
    const auto frame = jpeg.substr (start, length + 2);
    const auto rest = jpeg.substr (2, start - 2) + jpeg.substr (start + frame.size());

    auto hidden = frame;
    hidden[5] = static_cast<char> (hiddenHeight >> 8);
    hidden[6] = static_cast<char> (hiddenHeight & 0xFF);
    hidden[7] = static_cast<char> (hiddenWidth >> 8);
    hidden[8] = static_cast<char> (hiddenWidth & 0xFF);

    const auto& inSegment = libjpegReadsHidden ? frame : hidden;
    const auto& read = libjpegReadsHidden ? hidden : frame;
    const auto segmentLength = inSegment.size() + 2;

    return std::string ("\xFF\xD8\xFF\x00\x00\x06\xFF\xE1", 8)
         + static_cast<char> (segmentLength >> 8) + static_cast<char> (segmentLength & 0xFF)
         + inSegment + read + rest;
}

void expectSaneResult (const std::string& bytes)
{
    const auto image = decodeAdImage (bytes.data(), bytes.size(), maxSide);

    if (image.isValid())
    {
        EXPECT_GE (image.getWidth(), 1);
        EXPECT_LE (image.getWidth(), maxSide);
        EXPECT_GE (image.getHeight(), 1);
        EXPECT_LE (image.getHeight(), maxSide);
    }
}
} // namespace

// Damaged files come from servers too. Every cut and every changed byte of a
// real file must give an invalid or a small image, never take the process down.
TEST (AdImageDecodingTest, DamagedFilesNeverCrashTheDecoder)
{
    for (const auto& sample : samples())
    {
        SCOPED_TRACE (sample.format);
        // Its damaged copies are still tried when the whole sample fails.
        EXPECT_TRUE (decodeAdImage (sample.bytes.data(), sample.bytes.size(), maxSide).isValid());

        for (size_t length = 0; length < sample.bytes.size(); ++length)
            expectSaneResult (sample.bytes.substr (0, length));

        for (size_t i = 0; i < sample.bytes.size(); ++i)
        {
            for (const unsigned char value : { 0x00, 0xFF, 0x7F })
            {
                auto damaged = sample.bytes;
                damaged[i] = static_cast<char> (value);
                expectSaneResult (damaged);
            }
        }
    }
}

TEST (AdImageDecodingTest, PicturesLargerThanTheLimitAreRefusedOnEitherSide)
{
    const auto colour = juce::Colours::white;

    struct Case { const char* name; std::string bytes; bool valid; };
    const Case cases[] {
        { "PNG at the limit",   pngBytes (maxSide, maxSide, colour), true },
        { "PNG too wide",       pngBytes (maxSide + 1, 1, colour), false },
        { "PNG too high",       pngBytes (1, maxSide + 1, colour), false },
        { "JPEG at the limit",  jpegBytes (maxSide, maxSide, colour), true },
        { "JPEG too wide",      jpegBytes (maxSide + 1, 1, colour), false },
        { "JPEG too high",      jpegBytes (1, maxSide + 1, colour), false },
        { "JPEG behind a stuffed zero, with a too large frame header where libjpeg skips",
          withFrameHeaderBehindAStuffedZero (jpegBytes (5, 3, colour), 65535, 65535, false), true },
        { "JPEG behind a stuffed zero, whose frame header libjpeg reads is too large",
          withFrameHeaderBehindAStuffedZero (jpegBytes (5, 3, colour), maxSide + 1, 1, true), false },
        { "WebP at the limit",  webpBytes (maxSide, maxSide, colour), true },
        { "WebP too wide",      webpBytes (maxSide + 1, 1, colour), false },
        { "WebP too high",      webpBytes (1, maxSide + 1, colour), false },
        { "GIF too wide",       gifBytes (maxSide + 1, 1), false },
        { "GIF too high",       gifBytes (1, maxSide + 1), false },
        { "GIF of no size",     gifBytes (0, 0), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (decodeAdImage (c.bytes.data(), c.bytes.size(), maxSide).isValid(), c.valid);
    }
}

TEST (AdImageDecodingTest, GifPixelsLandInTheirRowsAndTheTransparentColourIsClear)
{
    const std::vector<juce::Colour> palette { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta,
                                              juce::Colours::white, juce::Colours::orange, juce::Colours::purple,
                                              juce::Colours::grey, juce::Colours::brown };

    struct Case { const char* name; int width, height; bool interlaced; int transparent; };
    const Case cases[] {
        { "plain",                      3, 11, false, -1 },
        { "interlaced",                 3, 11, true,  -1 },
        { "with a transparent colour",  3, 11, false,  4 },
        { "many codes between clears", 60, 11, true,  -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each row has its own colour, so a row in the wrong place shows.
        std::vector<std::uint8_t> indices;

        for (int y = 0; y < c.height; ++y)
            indices.insert (indices.end(), size_t (c.width), std::uint8_t (y));

        const auto bytes = encodedGif (c.width, c.height, palette, indices, c.interlaced, c.transparent);
        const auto image = decodeAdImage (bytes.data(), bytes.size(), 2048);
        EXPECT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        if (image.getWidth() != c.width || image.getHeight() != c.height)
            continue;

        for (int y = 0; y < c.height; ++y)
        {
            const auto pixel = image.getPixelAt (c.width - 1, y);

            if (y == c.transparent)
                EXPECT_EQ (pixel.getAlpha(), 0) << "row " << y;
            else
                EXPECT_EQ (pixel, palette[size_t (y)]) << "row " << y;
        }
    }
}
