#pragma once

#include <juce_core/juce_core.h>

// What the characters of a name show. JUCE's own white-space test asks the C
// library, whose answer for anything beyond ASCII depends on the locale the
// host happens to run in; these answers do not. Unicode's own properties
// (through ICU) say which characters are white space and which a renderer
// draws as nothing, so a character added to those lists is covered without
// anyone here knowing it.
namespace name_characters
{
// C0 and C1 controls, delete included.
bool isControlCharacter (juce::juce_wchar character);

// White space of every kind: Unicode's White_Space property, which takes in
// the line breaks, tabs and separators as well as the spaces.
bool isWhiteSpace (juce::juce_wchar character);

// The line and paragraph separators, which a menu may show as a line break.
bool isLineSeparator (juce::juce_wchar character);

// Characters that take no room of their own and only steer those around them:
// zero-width spaces and joiners, the word joiner, the byte-order mark, and the
// marks, embeddings, overrides and isolates of text direction.
bool isInvisibleFormatCharacter (juce::juce_wchar character);

// The zero-width joiner and non-joiner. Between two visible characters they
// shape what is shown (an emoji sequence, the letters of some scripts).
bool isJoiner (juce::juce_wchar character);

// Characters that show nothing of their own but change the visible character
// they follow: variation selectors (an emoji rather than a symbol, a glyph's
// variant) and the tags that make a black flag a region's flag.
bool changesPreviousCharacter (juce::juce_wchar character);

// Nothing that can be seen: white space of every kind (the White_Space
// property, line separators included), what Unicode lets a renderer draw
// as nothing (the Default_Ignorable_Code_Point property: format and
// direction characters, fillers, variation selectors, tags, the soft hyphen),
// and the blank braille pattern, an empty cell in every font.
bool showsNothing (juce::juce_wchar character);

// True when something in the text can be seen.
bool hasVisibleCharacter (const juce::String& text);
} // namespace name_characters
