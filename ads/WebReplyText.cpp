/*
 * Turns a reply's raw bytes into text, or into an empty string when they are not wholly valid. A
 * UTF-16 byte order mark of either order sends the rest through fromUtf16, which joins surrogate
 * pairs and writes UTF-8. Otherwise an optional UTF-8 mark is dropped and the rest must pass
 * isUtf8WithoutZero. Both paths refuse a zero character anywhere.
 */
#include "ads/WebReplyText.h"

#include <cstdint>

namespace
{
juce::String fromUtf16 (const std::uint8_t* data, std::size_t numBytes, bool bigEndian)
{
    if (numBytes % 2 != 0)
        return {};

    // Sized for the worst case of three UTF-8 bytes per unit; a surrogate pair needs only four
    // bytes for its two units.
    juce::MemoryOutputStream utf8 (numBytes * 3 / 2 + 1);

    const auto unitAt = [data, bigEndian] (std::size_t i) -> juce::juce_wchar
    {
        const auto first = data[2 * i], second = data[2 * i + 1];
        return bigEndian ? juce::juce_wchar ((first << 8) | second) : juce::juce_wchar ((second << 8) | first);
    };

    const auto numUnits = numBytes / 2;

    for (std::size_t i = 0; i < numUnits; ++i)
    {
        auto c = unitAt (i);

        // A low surrogate reached here has no high one before it, so it is unpaired.
        if (c == 0 || (c >= 0xdc00 && c <= 0xdfff))
            return {};

        if (c >= 0xd800 && c <= 0xdbff)
        {
            if (i + 1 == numUnits)
                return {};

            const auto low = unitAt (++i);

            if (low < 0xdc00 || low > 0xdfff)
                return {};

            // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }

        utf8.appendUTF8Char (c);
    }

    return utf8.toUTF8();
}
} // namespace

bool WebReplyText::isUtf8WithoutZero (const char* data, std::size_t numBytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*> (data);
    const auto* end = p + numBytes;

    // Which lead bytes start which sequences, and the range of the byte after
    // the lead that keeps a form from being overlong, a surrogate or beyond
    // U+10FFFF; every other byte of a sequence is 0x80 to 0xBF.
    while (p < end)
    {
        const auto lead = *p++;

        if (lead == 0)
            return false;

        if (lead < 0x80)
            continue;

        int extra = 0;
        std::uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; }
        else if (lead == 0xe0)                 { extra = 2; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec) { extra = 2; }
        else if (lead == 0xed)                 { extra = 2; high = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef) { extra = 2; }
        else if (lead == 0xf0)                 { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3) { extra = 3; }
        else if (lead == 0xf4)                 { extra = 3; high = 0x8f; }
        else                                   { return false; }

        // A sequence cut off by the end of the data fails the whole text.
        if (end - p < extra)
            return false;

        // E0 80 80 would be an overlong form of a code below 0x800, and ED A0 80 would be a
        // surrogate; the bounds set above refuse both at this byte.
        if (*p < low || *p > high)
            return false;

        for (int i = 1; i < extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += extra;
    }

    return true;
}

juce::String WebReplyText::fromBytes (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);

    // FE FF marks big-endian and FF FE little-endian, and the mark itself is left out of the text.
    if (numBytes >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        return fromUtf16 (bytes + 2, numBytes - 2, bytes[0] == 0xfe);

    auto* start = static_cast<const char*> (data);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        numBytes -= 3;
    }

    // A UTF-8 mark with nothing after it gives an empty string.
    if (numBytes == 0 || ! isUtf8WithoutZero (start, numBytes))
        return {};

    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + numBytes));
}
