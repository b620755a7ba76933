#pragma once

#include <juce_core/juce_core.h>

// Reads JSON from outside into the values juce::JSON::parse gives for it.
//
// JUCE's parser cannot be given text from a server: it recurses once per level
// of nesting without a limit, so a few kilobytes of brackets exhaust the stack
// of the thread that parses; after a minus sign it takes any character as a
// digit, the end of the text included, and reads on past it; and it takes much
// that is not JSON. No look at the text in front of it can stand in for its
// own grammar, so such text is read here instead: this reader descends at most
// maximumNesting levels whatever the text holds, reads nothing past the end of
// the text, and takes JSON only. Anything else is refused whole.
//
// Where JSON text is valid, the result is what JUCE's parser gives, down to
// the type of each number (an int, an int64 from 2^31 on, a double when there
// is a fraction or an exponent), the order of an object's properties and the
// last of two equal keys winning. It differs in two places only, where JUCE's
// result is not sound: an escaped surrogate pair is one character (JUCE writes
// each half on its own, which is not UTF-8), and an integer beyond the range
// of int64 is read as a double (JUCE lets it overflow). As in JUCE, a key may
// not be empty and "\u0000" is refused, and control characters other than zero
// are taken as they are inside a string; outside strings only JSON's four
// white-space characters may stand between tokens.
class BoundedJsonReader
{
public:
    // Objects and arrays, the outermost one counting as level 1.
    static constexpr int maximumNesting = 32;

    // The object or array that the text holds (JUCE's parser, too, takes
    // nothing else at the top level), or void: for a text that is empty or
    // white space only, for one that is not UTF-8 without zero bytes, or that
    // is not a JSON object or array followed by nothing but white space, and
    // for one that nests deeper than maximumNesting.
    static juce::var parse (const juce::String& text);

private:
    BoundedJsonReader() = delete;
};
