#include "core/StateBlob.h"

#include "core/files/XmlInputGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
constexpr int wrapperHeaderBytes = 8;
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

    if (textLength > maximumStateTextBytes)
        return {};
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

    if (! XmlInputGuard::isSafeToParse (text, static_cast<size_t> (textEnd - text)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
