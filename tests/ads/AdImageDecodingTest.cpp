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
        // Refused all the same: libjpeg warns of the bytes it drops.
        { "JPEG behind a stuffed zero, with a too large frame header where libjpeg skips",
          withFrameHeaderBehindAStuffedZero (jpegBytes (5, 3, colour), 65535, 65535, false), false },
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

// Pictures within every size limit that would hold a decoder for seconds or
// minutes or take it to gigabytes: a JPEG that repeats one refinement scan
// (each repeat a few bytes, and a walk over every block of the picture),
// lossless WebPs that name tens of thousands of prefix-code groups, whose
// tables libwebp would build before any pixel, and a PNG whose compressed data
// goes on for gigabytes after its last row. Each is refused before that work,
// or read no further than its pixels; one step short of each limit still
// decodes.
TEST (AdImageDecodingTest, PicturesBuiltToCostFarMoreThanTheirSizeAreRefusedOrReadNoFurtherThanTheirPixels)
{
    constexpr int side = 2048;
    constexpr auto mostBytes = std::size_t (4 * 1024 * 1024);

    struct Case { const char* name; std::string bytes; bool valid; };
    const Case cases[] {
        { "JPEG of 4 MiB repeating a refinement scan", jpegRepeatingARefinementScan (side, side, mostBytes), false },
        { "JPEG of 194 KiB repeating a refinement scan", jpegRepeatingARefinementScan (side, side, 194 * 1024), false },
        { "JPEG in as many scans as allowed", progressiveJpegBytes (16, 16, maxJpegScans), true },
        { "JPEG in one scan more", progressiveJpegBytes (16, 16, maxJpegScans + 1), false },
        { "WebP naming 65,536 groups", webpWithPrefixCodeGroups (side, side, 65536, false), false },
        { "WebP naming 65,536 groups in its transparency", webpWithPrefixCodeGroupsInItsAlpha (1024, 1024, 65536), false },
        { "WebP naming as many groups as allowed", webpWithPrefixCodeGroups (128, 128, maxWebPPrefixCodeGroups, true), true },
        { "WebP naming one group more", webpWithPrefixCodeGroups (132, 128, maxWebPPrefixCodeGroups + 1, true), false },
        { "WebP naming as many groups as allowed in its transparency",
          webpWithPrefixCodeGroupsInItsAlpha (128, 128, maxWebPPrefixCodeGroups), true },
        { "WebP naming one group more in its transparency",
          webpWithPrefixCodeGroupsInItsAlpha (132, 128, maxWebPPrefixCodeGroups + 1), false },
        { "PNG of 4 MiB whose data goes on past its last row", pngWithDataPastItsLastRow (mostBytes), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LE (c.bytes.size(), mostBytes);
        EXPECT_EQ (decodeAdImage (c.bytes.data(), c.bytes.size(), side).isValid(), c.valid);
    }
}

// A decode looks at its stop request all along and gives up at the first
// look after the request: each picture is decoded once to count the looks,
// then again with the request made half-way.
TEST (AdImageDecodingTest, EveryDecoderGivesUpAtItsFirstLookAfterItIsAskedToStop)
{
    const auto colour = juce::Colour (0xFF2080C0u);
    std::vector<std::uint8_t> rows;

    for (int i = 0; i < 256 * 256; ++i)
        rows.push_back (std::uint8_t (i / 256 % 3));

    const Sample cases[] {
        { "PNG", pngBytes (256, 256, colour) },
        { "JPEG", jpegBytes (256, 256, colour) },
        { "progressive JPEG in as many scans as allowed", progressiveJpegBytes (256, 256, maxJpegScans) },
        { "PNG whose data goes on past its last row", pngWithDataPastItsLastRow (512 * 1024) },
        { "GIF", encodedGif (256, 256, { colour, juce::Colours::white, juce::Colours::black }, rows, true) },
        { "lossless WebP", noiseWebpBytes (256, 256, true) },
        { "lossy WebP", noiseWebpBytes (512, 512, false) },
        { "WebP naming as many groups as allowed", webpWithPrefixCodeGroups (512, 512, maxWebPPrefixCodeGroups, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        int looks = 0;
        EXPECT_TRUE (decodeAdImage (c.bytes.data(), c.bytes.size(), 2048, [&] { return ++looks < 0; }).isValid());
        ASSERT_GE (looks, 2) << "the decode never looks at the request while it works";

        const auto stopAt = looks / 2 + 1;
        int looksWhenStopping = 0;
        const auto stopped = decodeAdImage (c.bytes.data(), c.bytes.size(), 2048,
                                            [&] { return ++looksWhenStopping >= stopAt; });
        EXPECT_FALSE (stopped.isValid());
        EXPECT_EQ (looksWhenStopping, stopAt) << "the decode went on after it was asked to stop";
    }
}
