#include "editor/PresetNaming.h"

#include "core/PresetManager.h"

namespace
{
// Room kept for the number that makes a name unique: a space and four digits.
constexpr int uniqueNumberBytes = 5;

bool isControlCharacter (juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7f && character <= 0x9f);
}

// A paste brings tabs and other control characters with it; the name box
// itself turns only line breaks into spaces.
juce::String withControlCharactersAsSpaces (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto character : text)
        result += isControlCharacter (character) ? (juce::juce_wchar) ' ' : character;

    return result;
}

// A leading "~" would make the name a home folder, and a leading dot a hidden
// file; the user meant the name after them.
juce::String withoutLeadingTildesAndDots (const juce::String& text)
{
    auto start = text.getCharPointer();

    while (! start.isEmpty() && (start.isWhitespace() || *start == '~' || *start == '.'))
        ++start;

    return juce::String (start);
}

// Cut at a character boundary, never inside one.
juce::String shortenedToBytes (const juce::String& text, int maxBytes)
{
    int bytes = 0;
    int characters = 0;

    for (auto character : text)
    {
        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (character);

        if (bytes > maxBytes)
            return text.substring (0, characters);

        ++characters;
    }

    return text;
}
} // namespace

namespace preset_naming
{
int getLongestBaseNameBytes()
{
    return PresetManager::getLongestNameBytes() - uniqueNumberBytes;
}

juce::String cleanTypedName (const juce::String& typed)
{
    const auto cleaned = withControlCharactersAsSpaces (typed).trim().removeCharacters ("<>:\"/\\|?*");
    return shortenedToBytes (withoutLeadingTildesAndDots (cleaned), getLongestBaseNameBytes()).trim();
}

juce::String makeUnique (const juce::String& baseName, const juce::StringArray& existingNames)
{
    auto candidate = baseName;

    // The number always goes on the base name: "Name 2", "Name 3", never "Name 2 3".
    for (int number = 2; existingNames.contains (candidate, true); ++number)
        candidate = baseName + " " + juce::String (number);

    return candidate;
}
} // namespace preset_naming
