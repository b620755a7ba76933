#include "core/files/SettingsFileGuard.h"

#include "core/files/RegularFileReader.h"
#include "core/files/XmlInputGuard.h"

#include <cstring>
#include <optional>

namespace
{
// The characters JUCE's parser takes into a tag name.
bool isNameCharacter (juce::juce_wchar c)
{
    if (c < 160)
        return c < 128 && (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) || c == '_' || c == '-' || c == ':' || c == '.');

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

const char* endOfName (const char* p, const char* end)
{
    for (auto next = p; p < end && isNameCharacter (XmlInputGuard::readCharacter (next, end)); next = p)
        p = next;

    return p;
}

// Whether the element that a '<' opens is one JUCE's properties file reads
// as a value. The parser takes the name right after the '<' or, when none
// follows at once, after white space, comments and processing instructions;
// the properties file then matches it ignoring case, as JUCE tells case.
bool opensValueElement (const char* p, const char* end)
{
    if (endOfName (p, end) == p)
    {
        p = XmlInputGuard::skipLeadingMarkup (p, end);

        if (p == nullptr)
            return false;
    }

    const auto* nameEnd = endOfName (p, end);

    // No five characters take more than twenty bytes.
    return nameEnd - p >= 5 && nameEnd - p <= 20
        && juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (nameEnd)).equalsIgnoreCase ("VALUE");
}

// The text a settings file's bytes hold, or nothing when they hold none.
// The program writes UTF-8 without a byte-order mark; a file that an editor
// saved behind one is read, and one saved as UTF-16 behind its mark is
// converted whole (a last odd byte is no character). Any other bytes are
// UTF-8 as they stand, read up to their first zero byte, or no settings file.
std::optional<juce::String> textOf (const char* data, size_t numBytes)
{
    if (numBytes > static_cast<size_t> (SettingsFileGuard::maximumFileBytes))
        return std::nullopt;

    // An empty block's data may be null, which no C library call may be given.
    if (numBytes == 0)
        return juce::String();

    if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                          || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return juce::String::createStringFromData (data, static_cast<int> (numBytes));

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        numBytes -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, numBytes)))
        numBytes = static_cast<size_t> (zero - data);

    if (! juce::CharPointer_UTF8::isValidString (data, static_cast<int> (numBytes)))
        return std::nullopt;

    return juce::String::fromUTF8 (data, static_cast<int> (numBytes));
}

// The guard's look at the very text that is then parsed.
bool refusesText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = std::strlen (utf8);

    if (! XmlInputGuard::isSafeToParse (utf8, numBytes))
        return true;

    const auto counted = SettingsFileGuard::measure (utf8, numBytes);
    return counted.elements > SettingsFileGuard::maximumElements || counted.values > SettingsFileGuard::maximumKeys;
}
} // namespace

SettingsFileGuard::Measure SettingsFileGuard::measure (const char* p, size_t numBytes)
{
    Measure counted;
    counted.bytes = static_cast<juce::int64> (numBytes);

    // The parser reads no further than the first zero byte.
    const auto* end = static_cast<const char*> (std::memchr (p, 0, numBytes));

    if (end == nullptr)
        end = p + numBytes;

    for (; p < end; ++p)
    {
        if (*p != '<' || end - p < 2 || p[1] == '/' || p[1] == '!' || p[1] == '?')
            continue;

        ++counted.elements;

        if (opensValueElement (p + 1, end))
            ++counted.values;
    }

    return counted;
}

bool SettingsFileGuard::Measure::isOverACap() const noexcept
{
    return bytes > maximumFileBytes || elements > maximumElements || values > maximumKeys;
}

SettingsFileGuard::Measure& SettingsFileGuard::Measure::operator+= (const Measure& other) noexcept
{
    bytes += other.bytes;
    elements += other.elements;
    values += other.values;
    return *this;
}

SettingsFileGuard::Measure& SettingsFileGuard::Measure::operator-= (const Measure& other) noexcept
{
    bytes -= other.bytes;
    elements -= other.elements;
    values -= other.values;
    return *this;
}

bool SettingsFileGuard::refuses (const juce::File& file)
{
    return refuses (RegularFileReader::read (file, maximumFileBytes));
}

bool SettingsFileGuard::refuses (const RegularFileReader::Result& file)
{
    // Nothing at the path, or a file this user may not read, holds nothing
    // to judge.
    switch (file.outcome)
    {
        case RegularFileReader::Outcome::read:       return refuses (file.bytes.getData(), file.bytes.getSize());
        case RegularFileReader::Outcome::brokenLink:
        case RegularFileReader::Outcome::notRegular:
        case RegularFileReader::Outcome::tooLarge:   return true;
        case RegularFileReader::Outcome::missing:
        case RegularFileReader::Outcome::unopenable: return false;
    }

    return true;
}

bool SettingsFileGuard::refuses (const void* data, size_t numBytes)
{
    const auto text = textOf (static_cast<const char*> (data), numBytes);
    return ! text.has_value() || refusesText (*text);
}

std::unique_ptr<juce::XmlElement> SettingsFileGuard::parse (const void* data, size_t numBytes)
{
    const auto text = textOf (static_cast<const char*> (data), numBytes);

    if (! text.has_value() || refusesText (*text))
        return {};

    return juce::parseXMLIfTagMatches (*text, "PROPERTIES");
}

bool SettingsFileGuard::refusesValue (const juce::String& value)
{
    const auto* p = value.toRawUTF8();
    const auto* end = p + std::strlen (p);

    // The parser first steps over white space, comments and processing
    // instructions, as ahead of any document element, and reads an element
    // only if a '<' follows. Anything else ends the parse there and then; one
    // left open is left to the full look below.
    p = XmlInputGuard::skipLeadingMarkup (p, end);

    if (p == nullptr)
        return ! XmlInputGuard::isSafeToParse (value);

    if (p == end)
        return false;

    // A printable ASCII character other than '<' is certainly not an element
    // start; anything else (a character JUCE may count as white space among
    // them) gets the full look.
    const auto c = static_cast<unsigned char> (*p);

    if (c != '<' && c > 0x20 && c < 0x7f)
        return false;

    return ! XmlInputGuard::isSafeToParse (value);
}
