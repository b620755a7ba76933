#include "editor/PresetNaming.h"

#include "core/NameCharacters.h"
#include "core/PresetManager.h"

namespace
{
// Room kept for the number that makes a name unique: a space and four digits.
constexpr int uniqueNumberBytes = 5;

using namespace name_characters;

// A paste brings tabs and other control characters with it; the name box
// itself turns only line breaks into spaces. The Unicode line separators are
// line breaks too. Characters that show nothing and only steer others go:
// they would make a name look empty, hide a leading dot, or turn the shown
// name around. Joiners stay inside a name, since between two visible
// characters they shape what is shown; at its ends they go with the white
// space.
juce::String withControlCharactersAsSpacesAndNoFormatCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto character : text)
    {
        if (isControlCharacter (character) || isLineSeparator (character))
            result += (juce::juce_wchar) ' ';
        else if (isJoiner (character) || ! isInvisibleFormatCharacter (character))
            result += character;
    }

    return result;
}

// The ends of a name lose whatever shows nothing there, white space of every
// kind included. A variation selector or tag right after the last visible
// character is part of it (an emoji, a flag) and stays.
juce::String trimmed (const juce::String& text)
{
    auto start = text.getCharPointer();

    while (! start.isEmpty() && showsNothing (*start))
        ++start;

    auto end = start;

    for (auto next = start; ! next.isEmpty();)
    {
        const auto characterStart = next;
        const auto character = next.getAndAdvance();

        if (! showsNothing (character) || (changesPreviousCharacter (character) && characterStart == end))
            end = next;
    }

    return juce::String (start, end);
}

// A leading "~" would make the name a home folder, and a leading dot a hidden
// file; the user meant the name after them.
juce::String withoutLeadingTildesAndDots (const juce::String& text)
{
    auto start = text.getCharPointer();

    while (! start.isEmpty() && (showsNothing (*start) || *start == '~' || *start == '.'))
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
    const auto cleaned = trimmed (withControlCharactersAsSpacesAndNoFormatCharacters (typed)).removeCharacters ("<>:\"/\\|?*");
    return trimmed (shortenedToBytes (withoutLeadingTildesAndDots (cleaned), getLongestBaseNameBytes()));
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
