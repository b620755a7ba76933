#include "core/SettingsFileGuard.h"

#include "core/RegularFileReader.h"
#include "core/XmlInputGuard.h"

#include <cstring>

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

bool holdsTooManyElements (const char* p, const char* end)
{
    const auto counted = SettingsFileGuard::measure (p, static_cast<size_t> (end - p));
    return counted.elements > SettingsFileGuard::maximumElements || counted.values > SettingsFileGuard::maximumKeys;
}

bool isBinaryPropertiesFile (const char* data, size_t numBytes)
{
    // JUCE looks for its two magic numbers before it tries XML.
    return numBytes >= 4 && (std::memcmp (data, "PROP", 4) == 0 || std::memcmp (data, "CPRP", 4) == 0);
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
    // A missing or unopenable file is read by JUCE as an empty set, and
    // opened by nobody.
    switch (file.outcome)
    {
        case RegularFileReader::Outcome::read:       return refuses (file.bytes.getData(), file.bytes.getSize());
        case RegularFileReader::Outcome::notRegular:
        case RegularFileReader::Outcome::tooLarge:   return true;
        case RegularFileReader::Outcome::missing:
        case RegularFileReader::Outcome::unopenable: return false;
    }

    return true;
}

bool SettingsFileGuard::refuses (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    if (numBytes > static_cast<size_t> (maximumFileBytes) || isBinaryPropertiesFile (bytes, numBytes))
        return true;

    if (XmlInputGuard::refusesFileData (bytes, numBytes))
        return true;

    // A UTF-16 file is counted as JUCE reads it, converted.
    if (XmlInputGuard::isUtf16FileData (bytes, numBytes))
    {
        const auto text = XmlInputGuard::utf16FileText (bytes, numBytes);
        const auto* utf8 = text.toRawUTF8();
        return holdsTooManyElements (utf8, utf8 + std::strlen (utf8));
    }

    return holdsTooManyElements (bytes, bytes + numBytes);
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
