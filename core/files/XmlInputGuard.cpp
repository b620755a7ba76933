#include "core/files/XmlInputGuard.h"

#include "core/files/RegularFileReader.h"

#include <cstring>
#include <limits>

namespace
{
// The files parsed whole are presets, each well under a kilobyte; far more
// than that is no preset, and is not read into memory.
constexpr size_t maximumFileBytes = 1024 * 1024;

// Where the terminator ends, or nothing when the text holds none.
const char* findPast (const char* p, const char* end, const char* terminator)
{
    const auto length = static_cast<std::ptrdiff_t> (std::strlen (terminator));

    for (; end - p >= length; ++p)
        if (std::memcmp (p, terminator, static_cast<size_t> (length)) == 0)
            return p + length;

    return nullptr;
}

const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto past = findPast (p, end, terminator);
    return past != nullptr ? past : end;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = static_cast<std::ptrdiff_t> (std::strlen (prefix));
    return end - p >= length && std::memcmp (p, prefix, static_cast<size_t> (length)) == 0;
}

// Any "<!" that does not open a comment or a CDATA section, wherever it stands
// (also inside a comment or a quoted value): a declaration is what arms the
// parser's entity expansion, and looking at every occurrence means no parser
// state can hide one from this test.
bool holdsMarkupDeclaration (const char* p, const char* end)
{
    for (; end - p >= 2; ++p)
    {
        if (p[0] != '<' || p[1] != '!')
            continue;

        if (! startsWith (p + 2, end, "--") && ! startsWith (p + 2, end, "[CDATA["))
            return true;
    }

    return false;
}

// JUCE's parser skips any run of processing instructions, comments and white
// space in one step and then, inside an element, rolls back to before that run
// to read it as text; a processing instruction followed by text therefore sends
// it round the same few bytes for ever. The plug-in writes one only as the XML
// declaration ahead of the document element, so one is accepted only there,
// and every later "<?" (wherever it stands, as with declarations) is refused.
bool holdsLateProcessingInstruction (const char* p, const char* end)
{
    p = XmlInputGuard::skipLeadingMarkup (p, end);

    // One left open runs to the end of the text; nothing comes after it.
    if (p == nullptr)
        return false;

    for (; end - p >= 2; ++p)
        if (p[0] == '<' && p[1] == '?')
            return true;

    return false;
}

// JUCE's parser steps one character past a hexadecimal character reference
// whether or not a ';' closes it, so "&#x" and its digits at the very end of
// the text carry it past the terminating zero.
bool endsInOpenCharacterReference (const char* begin, const char* end)
{
    auto p = end;

    while (p > begin && juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (static_cast<unsigned char> (p[-1]))) >= 0)
        --p;

    return p - begin >= 3 && p[-3] == '&' && p[-2] == '#' && (p[-1] == 'x' || p[-1] == 'X');
}

// Counts element nesting the way a well-formed document nests; on a broken
// one it may count more, never less than the parser would descend before it
// gives up, because every start tag that it might enter is counted.
bool nestsDeeperThan (const char* p, const char* end, int limit)
{
    int depth = 0;

    while (p < end)
    {
        if (*p++ != '<')
            continue;

        if (startsWith (p, end, "!--"))
        {
            p = skipPast (p + 3, end, "-->");
        }
        else if (startsWith (p, end, "![CDATA["))
        {
            p = skipPast (p + 8, end, "]]>");
        }
        else if (p < end && (*p == '?' || *p == '!'))
        {
            p = skipPast (p, end, ">");
        }
        else if (p < end && *p == '/')
        {
            depth = juce::jmax (0, depth - 1);
            p = skipPast (p, end, ">");
        }
        else
        {
            if (++depth > limit)
                return true;

            // The rest of the start tag; quoted values may hold '>' and "/>".
            while (p < end)
            {
                const auto c = *p++;

                if (c == '"' || c == '\'')
                {
                    const char quote[] = { c, 0 };
                    p = skipPast (p, end, quote);
                }
                else if (c == '>')
                {
                    if (p[-2] == '/')
                        --depth;

                    break;
                }
                else if (c == '<')
                {
                    // A broken tag; let the outer loop count what follows.
                    --p;
                    break;
                }
            }
        }
    }

    return false;
}
} // namespace

const char* XmlInputGuard::skipLeadingMarkup (const char* p, const char* end)
{
    while (p != nullptr)
    {
        // White space as the parser tells it: the C library's test of the
        // whole character, whose answer beyond ASCII depends on the locale.
        for (auto next = p; p < end && juce::CharacterFunctions::isWhitespace (XmlInputGuard::readCharacter (next, end)); next = p)
            p = next;

        if (startsWith (p, end, "<?"))
            p = findPast (p + 2, end, "?>");
        else if (startsWith (p, end, "<!--"))
            p = findPast (p + 4, end, "-->");
        else
            break;
    }

    return p;
}

bool XmlInputGuard::isSafeToParse (const char* utf8Text, size_t numBytes)
{
    if (utf8Text == nullptr || numBytes == 0)
        return true;

    // The parser stops at the first zero byte; so does the look here.
    const auto* end = static_cast<const char*> (std::memchr (utf8Text, 0, numBytes));

    if (end == nullptr)
        end = utf8Text + numBytes;

    // The parser steps over a multi-byte character's continuation bytes
    // without looking at them, so a sequence broken off near the end carries
    // it past the terminating zero into whatever memory follows.
    if (end - utf8Text > std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (utf8Text, static_cast<int> (end - utf8Text)))
        return false;

    return ! holdsMarkupDeclaration (utf8Text, end)
        && ! holdsLateProcessingInstruction (utf8Text, end)
        && ! endsInOpenCharacterReference (utf8Text, end)
        && ! nestsDeeperThan (utf8Text, end, maximumNesting);
}

bool XmlInputGuard::isSafeToParse (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return isSafeToParse (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> XmlInputGuard::parse (const juce::String& text)
{
    if (! isSafeToParse (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> XmlInputGuard::parse (const juce::File& file)
{
    // The file is read once and the guarded text is what gets parsed, so it
    // cannot change between the look and the parse.
    const auto read = RegularFileReader::read (file, maximumFileBytes);

    if (! read.wasRead())
        return {};

    return parse (juce::String::createStringFromData (read.bytes.getData(), static_cast<int> (read.bytes.getSize())));
}

juce::juce_wchar XmlInputGuard::readCharacter (const char*& p, const char* end)
{
    const auto lead = static_cast<unsigned char> (*p++);

    if (lead < 0x80)
        return lead;

    const int extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : (lead >= 0xc0 ? 1 : 0));
    auto character = static_cast<juce::juce_wchar> (lead & (0x3f >> extra));

    for (int i = 0; i < extra && p < end && (static_cast<unsigned char> (*p) & 0xc0) == 0x80; ++i)
        character = (character << 6) | (static_cast<unsigned char> (*p++) & 0x3f);

    return character;
}
