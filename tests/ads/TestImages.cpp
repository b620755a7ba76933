#include "TestImages.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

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

// A grey picture, progressive with the given scans, from libjpeg itself.
std::string encodedProgressiveJpeg (int width, int height, std::vector<jpeg_scan_info> script)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &output, &size);

    info.image_width = JDIMENSION (width);
    info.image_height = JDIMENSION (height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    info.scan_info = script.data();
    info.num_scans = int (script.size());
    jpeg_start_compress (&info, TRUE);

    std::vector<JSAMPLE> row (size_t (width), 90);

    while (info.next_scanline < info.image_height)
    {
        auto* rowPointer = row.data();
        jpeg_write_scanlines (&info, &rowPointer, 1);
    }

    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    std::string bytes (reinterpret_cast<const char*> (output), size);
    std::free (output);
    return bytes;
}

jpeg_scan_info scanOf (int Ss, int Se, int Ah, int Al)
{
    jpeg_scan_info scan {};
    scan.comps_in_scan = 1;
    scan.Ss = Ss;
    scan.Se = Se;
    scan.Ah = Ah;
    scan.Al = Al;
    return scan;
}

//==============================================================================
// Lossless WebP streams, written bit by bit: the lowest bit of each byte first.
class BitWriter
{
public:
    void bits (std::uint32_t value, int count)
    {
        pending |= std::uint64_t (value & ((std::uint64_t (1) << count) - 1)) << used;
        used += count;

        for (; used >= 8; used -= 8, pending >>= 8)
            bytes += char (pending & 0xFF);
    }

    // A prefix code goes highest bit first.
    void code (std::uint32_t value, int length)
    {
        std::uint32_t reversed = 0;

        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1) << (length - 1 - i);

        bits (reversed, length);
    }

    // The bits another writer holds, after these.
    void append (const BitWriter& other)
    {
        for (const auto byte : other.bytes)
            bits (static_cast<unsigned char> (byte), 8);

        bits (std::uint32_t (other.pending), other.used);
    }

    std::string finish()
    {
        if (used > 0)
            bytes += char (pending & 0xFF);

        return bytes;
    }

private:
    std::string bytes;
    std::uint64_t pending = 0;
    int used = 0;
};

// The codes of canonical prefix codes: by length, then by symbol.
std::vector<std::uint32_t> canonicalCodes (const std::vector<int>& lengths)
{
    int count[16] {};

    for (auto length : lengths)
        if (length > 0)
            ++count[length];

    std::uint32_t next[16] {};
    std::uint32_t code = 0;

    for (int length = 1; length < 16; ++length)
    {
        code = (code + std::uint32_t (count[length - 1])) << 1;
        next[length] = code;
    }

    std::vector<std::uint32_t> codes (lengths.size());

    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] > 0)
            codes[symbol] = next[lengths[symbol]]++;

    return codes;
}

// A code of one symbol, given outright.
void writeSingleSymbolCode (BitWriter& writer, int symbol)
{
    writer.bits (1, 1);
    writer.bits (0, 1);
    writer.bits (symbol < 2 ? 0 : 1, 1);
    writer.bits (std::uint32_t (symbol), symbol < 2 ? 1 : 8);
}

// A code given by its lengths, themselves coded with runs (16 repeats the last
// length, 17 and 18 give runs of zeros) in a code of their own.
void writeCode (BitWriter& writer, const std::vector<int>& lengths)
{
    struct Token { int symbol, extra, extraBits; };
    std::vector<Token> tokens;
    int previous = 8;

    for (size_t i = 0; i < lengths.size();)
    {
        const auto length = lengths[i];
        size_t run = 1;

        while (i + run < lengths.size() && lengths[i + run] == length)
            ++run;

        i += run;

        if (length == 0)
        {
            for (; run >= 11; run -= std::min<size_t> (run, 138))
                tokens.push_back ({ 18, int (std::min<size_t> (run, 138) - 11), 7 });

            for (; run >= 3; run -= std::min<size_t> (run, 10))
                tokens.push_back ({ 17, int (std::min<size_t> (run, 10) - 3), 3 });
        }
        else if (length != previous)
        {
            tokens.push_back ({ length, 0, 0 });
            previous = length;
            --run;
        }

        if (length != 0)
            for (; run >= 3; run -= std::min<size_t> (run, 6))
                tokens.push_back ({ 16, int (std::min<size_t> (run, 6) - 3), 2 });

        for (; run > 0; --run)
            tokens.push_back ({ length, 0, 0 });
    }

    // The code of the lengths: as even as a complete code can be.
    bool present[19] {};

    for (const auto& token : tokens)
        present[token.symbol] = true;

    std::vector<int> used;

    for (int symbol = 0; symbol < 19; ++symbol)
        if (present[symbol])
            used.push_back (symbol);

    std::vector<int> lengthLengths (19, 0);
    int bitsEach = 0;

    while ((1u << bitsEach) < used.size())
        ++bitsEach;

    const auto shorter = int ((1u << bitsEach) - used.size());

    for (size_t n = 0; n < used.size(); ++n)
        lengthLengths[size_t (used[n])] = used.size() == 1 ? 1 : int (n) < shorter ? bitsEach - 1 : bitsEach;

    static constexpr int order[] { 17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    int given = 4;

    for (int i = 0; i < 19; ++i)
        if (lengthLengths[size_t (order[i])] > 0)
            given = std::max (given, i + 1);

    writer.bits (0, 1);
    writer.bits (std::uint32_t (given - 4), 4);

    for (int i = 0; i < given; ++i)
        writer.bits (std::uint32_t (lengthLengths[size_t (order[i])]), 3);

    writer.bits (0, 1); // the tokens cover the whole alphabet

    const auto codes = canonicalCodes (lengthLengths);

    for (const auto& token : tokens)
    {
        if (used.size() > 1)
            writer.code (codes[size_t (token.symbol)], lengthLengths[size_t (token.symbol)]);

        writer.bits (std::uint32_t (token.extra), token.extraBits);
    }
}

struct Prefix { int symbol, extraBits; std::uint32_t extra; };

// How a copy length is written: a prefix symbol and extra bits.
Prefix prefixOf (std::uint32_t value)
{
    if (value <= 4)
        return { int (value) - 1, 0, 0 };

    const auto rest = value - 1;
    int highest = 31;

    while ((rest >> highest) == 0)
        --highest;

    const auto second = int ((rest >> (highest - 1)) & 1);
    return { 2 * highest + second, highest - 1, rest & ((1u << (highest - 1)) - 1) };
}

int subSampleSize (int size, int bits) { return (size + (1 << bits) - 1) >> bits; }

// The stream of a picture after its header: no transform, the groups in an
// entropy image, then each group's codes and the pixels.
void writeImageWithGroups (BitWriter& writer, int width, int height, int groups, bool longCodes)
{
    const auto cacheBits = longCodes ? 11 : 0;
    writer.bits (0, 1); // no transform

    if (cacheBits > 0)
    {
        writer.bits (1, 1);
        writer.bits (std::uint32_t (cacheBits), 4);
    }
    else
    {
        writer.bits (0, 1);
    }

    // The entropy image: one pixel for each block of pixels, whose red and
    // green name its group; the blocks are as large as leaves enough of them.
    int blockBits = 2;

    for (int bits = 9; bits > 2; --bits)
    {
        if (subSampleSize (width, bits) * subSampleSize (height, bits) >= groups)
        {
            blockBits = bits;
            break;
        }
    }

    writer.bits (1, 1);
    writer.bits (std::uint32_t (blockBits - 2), 3);
    writer.bits (0, 1); // its own colour cache: none

    std::vector<int> eightBits (256, 8), greenEightBits (280, 0);
    std::fill_n (greenEightBits.begin(), 256, 8);
    writeCode (writer, greenEightBits);

    if (groups > 256)
        writeCode (writer, eightBits);
    else
        writeSingleSymbolCode (writer, 0);

    for (int code = 0; code < 3; ++code)
        writeSingleSymbolCode (writer, 0);

    const auto blocks = subSampleSize (width, blockBits) * subSampleSize (height, blockBits);

    for (int i = 0; i < blocks; ++i)
    {
        const auto group = std::uint32_t (i % groups);
        writer.code (group & 0xFF, 8);

        if (groups > 256)
            writer.code (group >> 8, 8);
    }

    if (! longCodes)
    {
        // Green, red and blue 0, alpha 255: no bits for any pixel.
        for (int group = 0; group < groups; ++group)
            for (int symbol : { 0, 0, 0, 255, 0 })
                writeSingleSymbolCode (writer, symbol);

        return;
    }

    // Every group alike: literals in 9 bits, the colour cache's codes in 15,
    // the copy lengths in the rest; 8 bits for each other colour; distances
    // in 5.
    std::vector<int> green (280 + 2048, 0), distance (40, 0);
    std::fill_n (green.begin(), 256, 9);
    std::fill_n (green.begin() + 280, 2048, 15);
    std::fill_n (green.begin() + 268, 4, 4);
    std::fill_n (green.begin() + 272, 4, 5);
    std::fill_n (green.begin() + 276, 4, 6);
    std::fill_n (distance.begin(), 32, 5);

    BitWriter groupCodes;
    writeCode (groupCodes, green);

    for (int code = 0; code < 3; ++code)
        writeCode (groupCodes, eightBits);

    writeCode (groupCodes, distance);

    for (int group = 0; group < groups; ++group)
        writer.append (groupCodes);

    // One opaque black pixel, then copies of the pixel before, 4,096 at a
    // time: the copy length 65 or more, as the length codes given allow.
    const auto greenCodes = canonicalCodes (green);
    const auto distanceCodes = canonicalCodes (distance);
    writer.code (greenCodes[0], green[0]);
    writer.code (0, 8);
    writer.code (0, 8);
    writer.code (255, 8);

    for (auto left = std::int64_t (width) * height - 1; left > 0;)
    {
        auto length = std::min<std::int64_t> (left, 4096);

        if (left - length > 0 && left - length < 65)
            length = left - 65;

        const auto prefix = prefixOf (std::uint32_t (length));
        const auto symbol = size_t (256 + prefix.symbol);
        writer.code (greenCodes[symbol], green[symbol]);
        writer.bits (prefix.extra, prefix.extraBits);
        writer.code (distanceCodes[1], distance[1]); // distance code 2: the pixel to the left
        left -= length;
    }
}

void append32 (std::string& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char ((value >> shift) & 0xFF);
}

std::string chunk (const char* tag, const std::string& payload)
{
    std::string bytes (tag, 4);
    append32 (bytes, std::uint32_t (payload.size()));
    bytes += payload;

    if ((payload.size() & 1) != 0)
        bytes += '\0';

    return bytes;
}

std::string riffOf (const std::string& chunks)
{
    std::string bytes ("RIFF");
    append32 (bytes, std::uint32_t (chunks.size() + 4));
    return bytes + "WEBP" + chunks;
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

std::string progressiveJpegBytes (int width, int height, int scans)
{
    // The DC scan; then each AC coefficient in as many scans as its turn
    // gives it, the first at the lowest precision, each later one adding a bit.
    std::vector<jpeg_scan_info> script { scanOf (0, 0, 0, 0) };
    std::vector<int> perCoefficient (63, 0);

    for (int scan = 1; scan < scans; ++scan)
        ++perCoefficient[size_t ((scan - 1) % 63)];

    for (int round = 0; round < 14; ++round)
        for (int k = 0; k < 63; ++k)
            if (const auto steps = perCoefficient[size_t (k)]; steps > round)
                script.push_back (scanOf (k + 1, k + 1, round == 0 ? 0 : steps - round, steps - round - 1));

    return encodedProgressiveJpeg (width, height, script);
}

std::string jpegRepeatingARefinementScan (int width, int height, std::size_t bytes)
{
    auto jpeg = encodedProgressiveJpeg (width, height, { scanOf (0, 0, 0, 0), scanOf (1, 63, 0, 1), scanOf (1, 63, 1, 0) });

    // The last scan runs from its marker to the end-of-image marker; inside a
    // scan's data every FF byte is followed by a zero, so the last FF DA is it.
    const auto end = jpeg.size() - 2;
    const auto lastScan = jpeg.rfind ("\xFF\xDA");
    const auto scan = jpeg.substr (lastScan, end - lastScan);
    auto repeated = jpeg.substr (0, end);

    while (repeated.size() + scan.size() + 2 <= bytes)
        repeated += scan;

    return repeated + jpeg.substr (end);
}

std::string pngWithDataPastItsLastRow (std::size_t bytes)
{
    // Deflate gives the same bytes for each further megabyte of zeros once its
    // window holds nothing else, so one such piece is repeated; the checksum
    // at the end is made for all of them.
    constexpr std::size_t zeroRun = 1 << 20;
    const std::vector<unsigned char> zeros (zeroRun, 0);
    std::vector<unsigned char> buffer (zeroRun);
    const unsigned char row[] { 0, 128 }; // no filter, one grey pixel

    z_stream stream {};
    deflateInit (&stream, 9);
    const auto deflated = [&] (const unsigned char* input, std::size_t length, int flush)
    {
        stream.next_in = const_cast<unsigned char*> (input);
        stream.avail_in = uInt (length);
        stream.next_out = buffer.data();
        stream.avail_out = uInt (buffer.size());
        deflate (&stream, flush);
        return std::string (reinterpret_cast<const char*> (buffer.data()), buffer.size() - stream.avail_out);
    };

    auto data = deflated (row, sizeof (row), Z_NO_FLUSH) + deflated (zeros.data(), zeroRun, Z_SYNC_FLUSH);
    const auto repeated = deflated (zeros.data(), zeroRun, Z_SYNC_FLUSH);
    auto end = deflated (nullptr, 0, Z_FINISH);
    deflateEnd (&stream);

    auto checksum = adler32 (adler32 (0, nullptr, 0), row, sizeof (row));
    const auto zerosChecksum = adler32 (adler32 (0, nullptr, 0), zeros.data(), uInt (zeroRun));
    checksum = adler32_combine (checksum, zerosChecksum, zeroRun);
    checksum = adler32_combine (checksum, zerosChecksum, zeroRun);
    constexpr std::size_t chunksAround = 8 + 25 + 12 + 12;

    while (chunksAround + data.size() + repeated.size() + end.size() <= bytes)
    {
        data += repeated;
        checksum = adler32_combine (checksum, zerosChecksum, zeroRun);
    }

    for (int i = 0; i < 4; ++i)
        end[end.size() - 4 + size_t (i)] = char ((checksum >> (24 - 8 * i)) & 0xFF);

    data += end;

    const auto bigEndian = [] (unsigned long value)
    {
        std::string out;

        for (int shift = 24; shift >= 0; shift -= 8)
            out += char ((value >> shift) & 0xFF);

        return out;
    };

    const auto pngChunk = [&] (const char* tag, const std::string& payload)
    {
        const auto body = std::string (tag, 4) + payload;
        return bigEndian (payload.size()) + body + bigEndian (crc32 (0, reinterpret_cast<const Bytef*> (body.data()), uInt (body.size())));
    };

    // One by one pixel, 8-bit grey.
    const std::string header ("\0\0\0\x01\0\0\0\x01\x08\0\0\0\0", 13);
    return std::string ("\x89PNG\r\n\x1a\n", 8) + pngChunk ("IHDR", header) + pngChunk ("IDAT", data) + pngChunk ("IEND", {});
}

std::string webpWithPrefixCodeGroups (int width, int height, int groups, bool longCodes)
{
    BitWriter writer;
    writer.bits (0x2F, 8);
    writer.bits (std::uint32_t (width - 1), 14);
    writer.bits (std::uint32_t (height - 1), 14);
    writer.bits (0, 1); // alpha unused
    writer.bits (0, 3); // version
    writeImageWithGroups (writer, width, height, groups, longCodes);
    return riffOf (chunk ("VP8L", writer.finish()));
}

std::string webpWithPrefixCodeGroupsInItsAlpha (int width, int height, int groups)
{
    std::vector<std::uint8_t> grey (size_t (width) * size_t (height) * 3, 90);
    std::uint8_t* output = nullptr;
    const auto size = WebPEncodeRGB (grey.data(), width, height, width * 3, 75.0f, &output);
    const std::string lossy (reinterpret_cast<const char*> (output), size);
    WebPFree (output);

    // Its VP8 chunk follows the 12 bytes of the RIFF header.
    const auto frameSize = size_t (static_cast<unsigned char> (lossy[16]))
                         | size_t (static_cast<unsigned char> (lossy[17])) << 8
                         | size_t (static_cast<unsigned char> (lossy[18])) << 16;
    const auto frame = lossy.substr (20, frameSize);

    BitWriter alpha;
    writeImageWithGroups (alpha, width, height, groups, false);

    std::string header ("\x10\0\0\0", 4); // the alpha flag
    header += char ((width - 1) & 0xFF);
    header += char (((width - 1) >> 8) & 0xFF);
    header += char (((width - 1) >> 16) & 0xFF);
    header += char ((height - 1) & 0xFF);
    header += char (((height - 1) >> 8) & 0xFF);
    header += char (((height - 1) >> 16) & 0xFF);

    return riffOf (chunk ("VP8X", header) + chunk ("ALPH", "\x01" + alpha.finish()) + chunk ("VP8 ", frame));
}

std::string noiseWebpBytes (int width, int height, bool lossless)
{
    juce::Random random (width * 7919 + height);
    std::vector<uint8_t> rgba (size_t (width) * size_t (height) * 4);

    for (auto& byte : rgba)
        byte = uint8_t (random.nextInt (256));

    uint8_t* output = nullptr;
    const auto size = lossless ? WebPEncodeLosslessRGBA (rgba.data(), width, height, width * 4, &output)
                               : WebPEncodeRGBA (rgba.data(), width, height, width * 4, 100.0f, &output);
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
