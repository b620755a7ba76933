/*
 * Finds the rate a hosted instance stored in its state by looking for a rateHz attribute in the
 * text and, when none is there, decoding each base-64 token and looking again inside it.
 * findRateInBlock turns bytes into text: JUCE's binary XML when the block is one, its printable
 * characters otherwise. findRateInText searches that text. The two call each other, and the depth
 * drops by one at each decoding, so the search stops after three layers of wrapping.
 */
#include "StateRate.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace host_testing
{
namespace
{
// These are the characters of JUCE's block encoding: letters, digits, '+' and '.'. The '.' also
// splits the size from the data, so a whole "<size>.<characters>" token reads as one run.
bool isBase64Character (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '+';
}

std::optional<double> findRateInText (const juce::String& text, int depth);

// A JUCE binary blob starts with a header that holds zero bytes; the XML text
// follows it. Anything else is read as plain characters.
std::optional<double> findRateInBlock (const juce::MemoryBlock& block, int depth)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
        return findRateInText (xml->toString(), depth);

    juce::String text;
    text.preallocateBytes (block.getSize() + 1);

    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const auto c = static_cast<unsigned char> (block[i]);
        // Bytes outside printable ASCII become spaces, so a binary header neither ends the text
        // nor joins two tokens together.
        text += (c >= 32 && c < 127) ? static_cast<char> (c) : ' ';
    }

    return findRateInText (text, depth);
}

std::optional<double> findRateInText (const juce::String& text, int depth)
{
    const auto attribute = text.indexOf ("rateHz=\"");

    // The 8 skips the attribute's own text, so rateHz="1000" gives 1000.
    if (attribute >= 0)
        return text.substring (attribute + 8).upToFirstOccurrenceOf ("\"", false, false).getDoubleValue();

    if (depth == 0)
        return std::nullopt;

    // JUCE writes a block as "<size>.<characters>".
    for (int start = 0; start < text.length(); ++start)
    {
        // A token is only started at a digit that no token character comes before, so a digit in
        // the middle of encoded data is skipped.
        if (! juce::CharacterFunctions::isDigit (text[start]) || (start > 0 && isBase64Character (text[start - 1])))
            continue;

        auto end = start;

        while (end < text.length() && isBase64Character (text[end]))
            ++end;

        const auto token = text.substring (start, end);

        // The '.' and the length above 16 pass over plain numbers and short words, which are not
        // decoded.
        if (token.containsChar ('.') && token.length() > 16)
        {
            juce::MemoryBlock decoded;

            if (decoded.fromBase64Encoding (token))
                if (auto rate = findRateInBlock (decoded, depth - 1))
                    return rate;
        }

        start = end;
    }

    return std::nullopt;
}
} // namespace

std::optional<double> findRateInState (const juce::MemoryBlock& state)
{
    return findRateInBlock (state, 3);
}
} // namespace host_testing
