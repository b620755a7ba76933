#pragma once

#include <juce_core/juce_core.h>

// What the characters of a name show. JUCE's own white-space test asks the C
// library, whose answer for anything beyond ASCII depends on the locale the
// host happens to run in; these answers do not.
namespace name_characters
{
// C0 and C1 controls, delete included.
bool isControlCharacter (juce::juce_wchar character);

// Unicode white space: the ASCII kinds, the no-break and typographic spaces,
// the ideographic space, and the line and paragraph separators.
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

// White space or an invisible format character: nothing that can be seen.
bool showsNothing (juce::juce_wchar character);

// True when something in the text can be seen.
bool hasVisibleCharacter (const juce::String& text);
} // namespace name_characters
