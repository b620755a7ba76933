/*
 * Checks that WebReplyText::fromBytes turns a reply body into text only when the whole body
 * decodes, and otherwise gives empty text. A table of named cases pairs raw bytes with the UTF-8
 * expected back, and one loop runs each case through the same two checks. Accepted are plain
 * UTF-8, UTF-16 in either byte order led by its mark, and a leading UTF-8 mark, which is dropped.
 * Refused are zero bytes, malformed, overlong or out-of-range UTF-8, surrogates, and UTF-16 of odd
 * length, with a zero or with an unpaired surrogate.
 */
#include "ads/WebReplyText.h"

#include <gtest/gtest.h>

#include <string>

TEST (WebReplyTextTest, TextIsExactlyTheBytesOrNothing)
{
    struct Case
    {
        const char* name;
        // Cases with a zero inside build this with std::string (pointer, length) so the bytes
        // after the zero are kept; a plain literal would end at the first zero, so "a zero byte"
        // would shrink from 4 bytes to 2.
        std::string bytes;
        std::string text; // as UTF-8; empty: refused
    };

    // Empty text stands both for a refusal and for input that decodes to nothing, so "empty" and
    // "UTF-8 mark alone" pass by giving empty text, the same as any refused case.
    const Case cases[] {
        { "ASCII",                        "{\"a\":1}",                                  "{\"a\":1}" },
        { "UTF-8",                        "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",   "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80" },
        { "the highest characters",       "\xEF\xBF\xBF\xF4\x8F\xBF\xBF",               "\xEF\xBF\xBF\xF4\x8F\xBF\xBF" },
        { "control characters",           "a\x01\x04\x1F\x7F" "b",                      "a\x01\x04\x1F\x7F" "b" },
        { "UTF-8 mark dropped",           "\xEF\xBB\xBFhi",                             "hi" },
        { "UTF-8 mark alone",             "\xEF\xBB\xBF",                               "" },
        { "UTF-16 little-endian",         std::string ("\xFF\xFEh\0i\0", 6),            "hi" },
        { "UTF-16 big-endian",            std::string ("\xFE\xFF\0h\0i", 6),            "hi" },
        { "UTF-16 surrogate pair",        std::string ("\xFF\xFE\x3D\xD8\x00\xDE", 6),   "\xF0\x9F\x98\x80" },
        { "empty",                        "",                                           "" },
        { "a zero byte",                  std::string ("{}\0[", 4),                     "" },
        { "only a zero byte",             std::string ("\0", 1),                        "" },
        { "Latin-1",                      "caf\xE9",                                    "" },
        { "a lone continuation byte",     "a\x80",                                      "" },
        { "an overlong zero",             "a\xC0\x80",                                  "" },
        { "an overlong slash",            "\xE0\x80\xAF",                               "" },
        { "an overlong four-byte form",   "\xF0\x8F\xBF\xBF",                           "" },
        { "a surrogate",                  "\xED\xA0\x80",                               "" },
        { "beyond U+10FFFF",              "\xF4\x90\x80\x80",                           "" },
        { "a lead byte of no sequence",   "\xF5\x80\x80\x80",                           "" },
        { "a character broken off",       "ab\xE4\xB8",                                 "" },
        { "a broken one before a zero",   std::string ("\xE4\0\x80", 3),                "" },
        { "UTF-16 of an odd length",      std::string ("\xFF\xFEh\0i", 5),              "" },
        { "UTF-16 with a zero",           std::string ("\xFF\xFE[\0\0\0[\0", 8),        "" },
        { "UTF-16 lone high surrogate",   std::string ("\xFF\xFE\x3D\xD8" "a\0", 6),    "" },
        { "UTF-16 lone low surrogate",    std::string ("\xFF\xFE\x00\xDE", 4),          "" },
    };

    for (const auto& c : cases)
    {
        // Puts the case name into the message of any failure inside this iteration.
        SCOPED_TRACE (c.name);
        // Passes the data pointer and the full size rather than a C string, so the decoder sees
        // every byte, including those after a zero.
        const auto text = WebReplyText::fromBytes (c.bytes.data(), c.bytes.size());
        // For refused cases this compares against the empty string.
        EXPECT_EQ (text.toStdString(), c.text);
        // Nothing hides behind a zero.
        EXPECT_EQ (text.getNumBytesAsUTF8(), c.text.size());
    }
}
