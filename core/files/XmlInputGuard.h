#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Every piece of XML that the plug-in reads from outside (session blobs, preset
// files, the settings file and each of its values, which JUCE parses again
// whenever it saves the file, its own cached state) goes past this guard before
// JUCE's parser sees it.
//
// JUCE's parser recurses once per element level and expands entities that a
// document type declaration defines, without any limit: a recursive entity or
// a few tens of thousands of nested elements exhaust the stack of whichever
// thread parses. Nothing the plug-in writes holds a declaration, and none of
// its documents nests deeper than a handful of levels, so both are refused
// outright, before parsing. So are the inputs on which the parser reads past
// the end of its text or never returns (see XmlInputGuard.cpp).
class XmlInputGuard
{
public:
    // The deepest element nesting accepted; the saved state uses three levels.
    static constexpr int maximumNesting = 64;

    // True when the text, read as the parser reads it (up to its first zero
    // byte, at most numBytes), may be handed to JUCE's XML parser: it is valid
    // UTF-8, holds no markup declaration ("<!" other than a comment or a CDATA
    // section), no processing instruction ("<?") after those that lead the
    // document, does not end inside a hexadecimal character reference, and
    // nests no deeper than maximumNesting.
    static bool isSafeToParse (const char* utf8Text, size_t numBytes);
    static bool isSafeToParse (const juce::String& text);

    // The parsed document, or nothing when the guard refuses the text or the
    // parser fails.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // Reads the file once, takes its bytes as text (byte-order marks
    // honoured) and parses that text through the guard; nothing when it
    // cannot be read (see
    // RegularFileReader: only a regular file is, and one of a sane size).
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

    // The character at p of valid UTF-8, as the parser's own reader takes
    // it; p moves past it, never past end.
    static juce::juce_wchar readCharacter (const char*& p, const char* end);

    // Past the white space, comments and processing instructions that lead a
    // text, which JUCE's parser steps over in one go before it looks for an
    // element; nothing when one of them is never closed.
    static const char* skipLeadingMarkup (const char* text, const char* end);

private:
    XmlInputGuard() = delete;
};
