#include "core/XmlInputGuard.h"

#include <cstring>

namespace
{
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto length = static_cast<std::ptrdiff_t> (std::strlen (terminator));

    for (; end - p >= length; ++p)
        if (std::memcmp (p, terminator, static_cast<size_t> (length)) == 0)
            return p + length;

    return end;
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

bool XmlInputGuard::isSafeToParse (const char* utf8Text, size_t numBytes)
{
    if (utf8Text == nullptr || numBytes == 0)
        return true;

    // The parser stops at the first zero byte; so does the look here.
    const auto* end = static_cast<const char*> (std::memchr (utf8Text, 0, numBytes));

    if (end == nullptr)
        end = utf8Text + numBytes;

    return ! holdsMarkupDeclaration (utf8Text, end)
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
    if (! file.existsAsFile())
        return {};

    // The file is read once and the guarded text is what gets parsed, so it
    // cannot change between the look and the parse.
    return parse (file.loadFileAsString());
}

bool XmlInputGuard::refusesFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    return ! isSafeToParse (file.loadFileAsString());
}
