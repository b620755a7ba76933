#include "core/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
constexpr int wrapperHeaderBytes = 8;

// Skips forward to just past the given terminator, or to the end.
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);

    for (; p + length <= end; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;

    return end;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return p + static_cast<std::ptrdiff_t> (length) <= end && std::memcmp (p, prefix, length) == 0;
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

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= wrapperHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return {};

    const auto textLength = juce::jmin (sizeInBytes - wrapperHeaderBytes, declaredLength);
    const auto* text = bytes + wrapperHeaderBytes;

    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return {};

    // The text ends at its first zero byte, as it does for the parser.
    const auto* textEnd = static_cast<const char*> (std::memchr (text, 0, static_cast<size_t> (textLength)));

    if (textEnd == nullptr)
        textEnd = text + textLength;

    // Every well-formed document ends with '>'. JUCE's parser takes a close
    // tag that runs out of text as closing everything that is open, so a cut
    // blob would otherwise be read as the part before the cut.
    auto last = textEnd;

    while (last > text && juce::CharacterFunctions::isWhitespace (last[-1]))
        --last;

    if (last == text || last[-1] != '>')
        return {};

    if (nestsDeeperThan (text, textEnd, maximumStateBlobNesting))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
