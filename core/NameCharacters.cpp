/*
 * Classifies single characters, some by fixed code-point ranges and some through ICU's Unicode
 * properties, which do not depend on the host's locale; showsNothing combines white space,
 * default-ignorable code points and the blank braille cell, and hasVisibleCharacter applies it
 * across a whole string.
 */
#include "core/NameCharacters.h"

#include <unicode/uchar.h>

namespace name_characters
{
namespace
{
constexpr juce::juce_wchar blankBraillePattern = 0x2800;

bool hasProperty (juce::juce_wchar character, UProperty property)
{
    return u_hasBinaryProperty (static_cast<UChar32> (character), property) != 0;
}
} // namespace

bool isControlCharacter (juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7f && character <= 0x9f);
}

bool isWhiteSpace (juce::juce_wchar character)
{
    return hasProperty (character, UCHAR_WHITE_SPACE);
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

bool changesPreviousCharacter (juce::juce_wchar character)
{
    // Tags are tested by their Unicode block rather than by a binary property, so every code point
    // in that block counts, assigned or not.
    return hasProperty (character, UCHAR_VARIATION_SELECTOR)
        || ublock_getCode (static_cast<UChar32> (character)) == UBLOCK_TAGS;
}

bool showsNothing (juce::juce_wchar character)
{
    return isWhiteSpace (character)
        || hasProperty (character, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
        || character == blankBraillePattern;
}

bool hasVisibleCharacter (const juce::String& text)
{
    for (auto character : text)
        if (! showsNothing (character))
            return true;

    // Reached for an empty string or for one made only of characters that show nothing, such as
    // spaces and zero-width joiners.
    return false;
}
} // namespace name_characters
