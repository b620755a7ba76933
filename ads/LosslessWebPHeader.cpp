#include "ads/LosslessWebPHeader.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{
// Bits are taken from the lowest of each byte up, as libwebp's reader takes
// them. Reading past the end is what libwebp calls the end of the stream: the
// image is refused then, as libwebp refuses it once all of it has arrived.
class BitReader
{
public:
    BitReader (const std::uint8_t* bytes, std::size_t length) : data (bytes), size (length) {}

    // Up to 24 bits, zeros past the end.
    std::uint32_t peek (int count) const
    {
        const auto first = std::size_t (position >> 3);
        std::uint64_t window = 0;

        for (std::size_t i = 0; i < 8 && first + i < size; ++i)
            window |= std::uint64_t (data[first + i]) << (8 * i);

        return std::uint32_t (window >> (position & 7)) & ((std::uint32_t (1) << count) - 1);
    }

    std::uint32_t read (int count)
    {
        const auto value = peek (count);
        skip (count);
        return value;
    }

    void skip (int count) { position += std::uint64_t (count); }
    bool pastEnd() const { return position > std::uint64_t (size) * 8; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t position = 0;
};

constexpr int maxCodeLength = 15;
constexpr int literalCodes = 256;
constexpr int lengthCodes = 24;
constexpr int distanceCodes = 40;
constexpr int maxColourCacheBits = 11;

// A canonical prefix code: codes are given in order of length, then of symbol,
// and the first bit read is the code's highest. Only codes libwebp builds are
// made: complete ones, or one symbol alone, which takes no bits at all.
class PrefixCode
{
public:
    bool build (const std::vector<int>& lengths)
    {
        std::array<int, maxCodeLength + 1> count {};
        int symbols = 0;

        for (auto length : lengths)
        {
            if (length < 0 || length > maxCodeLength)
                return false;

            if (length > 0)
            {
                ++count[size_t (length)];
                ++symbols;
            }
        }

        if (symbols == 0)
            return false;

        if (symbols == 1)
        {
            const auto only = std::find_if (lengths.begin(), lengths.end(), [] (int length) { return length > 0; });
            single = int (only - lengths.begin());
            bits = 0;
            return true;
        }

        // The tree must be full: no code left open, none over-subscribed.
        long open = 1;

        for (int length = 1; length <= maxCodeLength; ++length)
        {
            open = open * 2 - count[size_t (length)];

            if (open < 0)
                return false;
        }

        if (open != 0)
            return false;

        bits = maxCodeLength;

        while (count[size_t (bits)] == 0)
            --bits;

        table.assign (size_t (1) << bits, Entry {});

        std::array<std::uint32_t, maxCodeLength + 2> next {};
        std::uint32_t code = 0;

        for (int length = 1; length <= maxCodeLength; ++length)
        {
            code = (code + std::uint32_t (count[size_t (length - 1)])) << 1;
            next[size_t (length)] = code;
        }

        for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        {
            const auto length = lengths[symbol];

            if (length == 0)
                continue;

            // The table is indexed by the next bits as they are read, so the
            // code's bits go in reversed, repeated for every longer tail.
            const auto value = next[size_t (length)]++;
            std::uint32_t reversed = 0;

            for (int i = 0; i < length; ++i)
                reversed |= ((value >> (length - 1 - i)) & 1) << i;

            for (auto index = reversed; index < table.size(); index += std::uint32_t (1) << length)
                table[index] = { std::uint16_t (symbol), std::uint8_t (length) };
        }

        return true;
    }

    int read (BitReader& reader) const
    {
        if (bits == 0)
            return single;

        const auto& entry = table[reader.peek (bits)];
        reader.skip (entry.length);
        return entry.symbol;
    }

private:
    struct Entry
    {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };

    std::vector<Entry> table;
    int bits = 0;
    int single = 0;
};

int subSampleSize (int size, int bits) { return (size + (1 << bits) - 1) >> bits; }

class StreamReader
{
public:
    StreamReader (const std::uint8_t* data, std::size_t size) : reader (data, size) {}

    BitReader reader;

    // The stream of an image at the top level: its transforms, its colour
    // cache and its group bound.
    std::optional<int> readMainImage (int width, int height)
    {
        int transformsSeen = 0;

        while (reader.read (1) != 0)
            if (! readTransform (width, height, transformsSeen))
                return std::nullopt;

        int cacheBits = 0;

        if (! readColourCache (cacheBits))
            return std::nullopt;

        if (reader.read (1) == 0)
            return reader.pastEnd() ? std::nullopt : std::optional<int> (1);

        const auto precision = int (reader.read (3)) + 2;
        std::uint32_t largestLiteralGroup = 0;

        if (! readSubImage (subSampleSize (width, precision), subSampleSize (height, precision), &largestLiteralGroup))
            return std::nullopt;

        return int (largestLiteralGroup) + 1;
    }

private:
    bool readColourCache (int& cacheBits)
    {
        if (reader.read (1) == 0)
            return true;

        cacheBits = int (reader.read (4));
        return cacheBits >= 1 && cacheBits <= maxColourCacheBits;
    }

    bool readTransform (int& width, int height, int& seen)
    {
        const auto type = int (reader.read (2));

        // Each kind of transform at most once.
        if ((seen & (1 << type)) != 0)
            return false;

        seen |= 1 << type;

        switch (type)
        {
            case 0: // predictor
            case 1: // cross colour
            {
                const auto bits = int (reader.read (3)) + 2;
                return readSubImage (subSampleSize (width, bits), subSampleSize (height, bits), nullptr);
            }

            case 3: // colour indexing, which packs several pixels into one
            {
                const auto colours = int (reader.read (8)) + 1;
                const auto bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
                width = subSampleSize (width, bits);
                return readSubImage (colours, 1, nullptr);
            }

            default: // subtract green: nothing to read
                return true;
        }
    }

    bool readCodeLengths (const std::vector<int>& codeLengthLengths, std::vector<int>& lengths)
    {
        PrefixCode lengthCode;

        if (! lengthCode.build (codeLengthLengths))
            return false;

        const auto alphabet = int (lengths.size());
        auto maxSymbol = alphabet;

        if (reader.read (1) != 0)
        {
            const auto lengthBits = 2 + 2 * int (reader.read (3));
            maxSymbol = 2 + int (reader.read (lengthBits));

            if (maxSymbol > alphabet)
                return false;
        }

        int previous = 8;

        for (int symbol = 0; symbol < alphabet;)
        {
            if (maxSymbol-- == 0)
                break;

            const auto code = lengthCode.read (reader);

            if (code < 16)
            {
                lengths[size_t (symbol++)] = code;

                if (code != 0)
                    previous = code;

                continue;
            }

            static constexpr int extraBits[] { 2, 3, 7 };
            static constexpr int repeatOffsets[] { 3, 3, 11 };
            const auto repeat = int (reader.read (extraBits[code - 16])) + repeatOffsets[code - 16];

            if (symbol + repeat > alphabet)
                return false;

            std::fill_n (lengths.begin() + symbol, repeat, code == 16 ? previous : 0);
            symbol += repeat;
        }

        return true;
    }

    bool readCode (int alphabet, PrefixCode& code)
    {
        std::vector<int> lengths (size_t (alphabet), 0);

        if (reader.read (1) != 0)
        {
            // One or two symbols, given outright; one past the alphabet is dropped.
            const auto symbols = int (reader.read (1)) + 1;
            const auto firstBits = reader.read (1) == 0 ? 1 : 8;

            for (int i = 0; i < symbols; ++i)
            {
                const auto symbol = int (reader.read (i == 0 ? firstBits : 8));

                if (symbol < alphabet)
                    lengths[size_t (symbol)] = 1;
            }
        }
        else
        {
            static constexpr int order[] { 17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
            std::vector<int> codeLengthLengths (19, 0);
            const auto given = int (reader.read (4)) + 4;

            for (int i = 0; i < given; ++i)
                codeLengthLengths[size_t (order[i])] = int (reader.read (3));

            if (! readCodeLengths (codeLengthLengths, lengths))
                return false;
        }

        return ! reader.pastEnd() && code.build (lengths);
    }

    static int copyLength (int symbol, BitReader& bits)
    {
        if (symbol < 4)
            return symbol + 1;

        const auto extra = (symbol - 2) >> 1;
        const auto offset = (2 + (symbol & 1)) << extra;
        return offset + int (bits.read (extra)) + 1;
    }

    // A sub-image: its colour cache, one group of codes and its pixels. Only
    // where the pixels end matters, and for the entropy image the largest
    // group a literal pixel names (its red and green).
    bool readSubImage (int width, int height, std::uint32_t* largestLiteralGroup)
    {
        int cacheBits = 0;

        if (! readColourCache (cacheBits))
            return false;

        // A sub-image has no groups of its own.
        const auto cacheSize = cacheBits > 0 ? 1 << cacheBits : 0;
        PrefixCode green, red, blue, alpha, distance;

        if (! readCode (literalCodes + lengthCodes + cacheSize, green) || ! readCode (literalCodes, red)
            || ! readCode (literalCodes, blue) || ! readCode (literalCodes, alpha) || ! readCode (distanceCodes, distance))
            return false;

        const auto pixels = std::int64_t (width) * height;

        for (std::int64_t decoded = 0; decoded < pixels;)
        {
            const auto symbol = green.read (reader);

            if (symbol < literalCodes)
            {
                const auto redValue = red.read (reader);
                blue.read (reader);
                alpha.read (reader);

                if (largestLiteralGroup != nullptr)
                    *largestLiteralGroup = std::max (*largestLiteralGroup, (std::uint32_t (redValue) << 8) | std::uint32_t (symbol));

                ++decoded;
            }
            else if (symbol < literalCodes + lengthCodes)
            {
                const auto length = copyLength (symbol - literalCodes, reader);
                copyLength (distance.read (reader), reader);

                if (length > pixels - decoded)
                    return false;

                decoded += length;
            }
            else
            {
                ++decoded; // a colour-cache entry
            }

            if (reader.pastEnd())
                return false;
        }

        return true;
    }
};
} // namespace

std::optional<int> LosslessWebPHeader::groupBoundOfImage (const std::uint8_t* chunk, std::size_t size)
{
    StreamReader stream (chunk, size);
    auto& bits = stream.reader;

    if (bits.read (8) != 0x2f)
        return std::nullopt;

    const auto width = int (bits.read (14)) + 1;
    const auto height = int (bits.read (14)) + 1;
    bits.read (1); // whether it has alpha

    if (bits.read (3) != 0)
        return std::nullopt;

    return stream.readMainImage (width, height);
}

std::optional<int> LosslessWebPHeader::groupBoundOfAlpha (const std::uint8_t* data, std::size_t size, int width, int height)
{
    if (width < 1 || height < 1)
        return std::nullopt;

    return StreamReader (data, size).readMainImage (width, height);
}
