#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// A web reply's body as text, or the empty text (as for a failed request) when
// the bytes are not text.
//
// JUCE's own conversion copies every byte into the string, zero bytes
// included, after looking at the bytes only up to the first zero; and it reads
// bytes that are not UTF-8 in another code page. A juce::String ends at its
// first zero for most readers but not for all, so a reader of the reply could
// be judged on one text and then read another. Here the text is exactly the
// bytes, or nothing.
class WebReplyText
{
public:
    // UTF-8, with or without its byte-order mark, or UTF-16 that starts with
    // its byte-order mark. Empty when the bytes hold a zero character, a
    // sequence that the encoding does not allow (an overlong form, a
    // surrogate, a code beyond U+10FFFF, a broken-off character), or a UTF-16
    // body of an odd length.
    static juce::String fromBytes (const void* data, std::size_t numBytes);

    // True when the bytes are UTF-8 as the Unicode standard defines it and
    // hold no zero byte.
    static bool isUtf8WithoutZero (const char* data, std::size_t numBytes);

private:
    WebReplyText() = delete;
};
