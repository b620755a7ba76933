#include "core/NameCharacters.h"

namespace name_characters
{
bool isControlCharacter (juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7f && character <= 0x9f);
}

bool isWhiteSpace (juce::juce_wchar character)
{
    return (character >= 0x09 && character <= 0x0d)
        || character == 0x20
        || character == 0x85
        || character == 0xa0
        || character == 0x1680
        || (character >= 0x2000 && character <= 0x200a)
        || isLineSeparator (character)
        || character == 0x202f
        || character == 0x205f
        || character == 0x3000;
}

bool isLineSeparator (juce::juce_wchar character)
{
    return character == 0x2028 || character == 0x2029;
}

bool isInvisibleFormatCharacter (juce::juce_wchar character)
{
    return character == 0x061c
        || (character >= 0x200b && character <= 0x200f)
        || (character >= 0x202a && character <= 0x202e)
        || character == 0x2060
        || (character >= 0x2066 && character <= 0x2069)
        || character == 0xfeff;
}

bool isJoiner (juce::juce_wchar character)
{
    return character == 0x200c || character == 0x200d;
}

bool showsNothing (juce::juce_wchar character)
{
    return isWhiteSpace (character) || isInvisibleFormatCharacter (character);
}

bool hasVisibleCharacter (const juce::String& text)
{
    for (auto character : text)
        if (! showsNothing (character))
            return true;

    return false;
}
} // namespace name_characters
