/*
 * Checks BoundedJsonReader::parse three ways. On text JUCE's parser reads, it must produce the
 * same var tree: same types, key order and numbers. On empty text, a top level that is not an
 * object or array, text that is not strict JSON, and nesting past maximumNesting, it must return
 * void. Two inputs are checked directly against expected values. The helpers build inputs as raw
 * bytes, so zero bytes and invalid UTF-8 reach the parser unchanged.
 */
#include "ads/BoundedJsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The text exactly as its bytes, whatever they are; a zero byte stays in the
// string, as when JUCE turns a reply's bytes into text.
juce::String textOf (const std::string& bytes)
{
    // Built from start and end pointers, so the length comes from the std::string rather than a
    // terminator, and a zero byte in the middle stays.
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

std::string nested (int depth)
{
    // nested (2) gives "[[]]".
    return std::string (size_t (depth), '[') + std::string (size_t (depth), ']');
}

std::string nestedObjects (int depth)
{
    // nestedObjects (2) gives {"a":{"a":1}}: depth objects, one inside the next, around the number
    // 1.
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";

    return text + "1" + std::string (size_t (depth), '}');
}

// Tells int from int64 and double, so a reader picking a different numeric type than JUCE fails
// the comparison even when the values agree.
std::string typeOf (const juce::var& v)
{
    if (v.isVoid())   return "void";
    if (v.isBool())   return "bool";
    if (v.isInt())    return "int";
    if (v.isInt64())  return "int64";
    if (v.isDouble()) return "double";
    if (v.isString()) return "string";
    if (v.isArray())  return "array";
    if (v.isObject()) return "object";
    return "other";
}

// Same types all the way down, the same properties in the same order, and the
// same numbers bit for bit.
testing::AssertionResult sameValue (const juce::var& read, const juce::var& expected)
{
    // Types are compared first, so the branches below can take the expected side to be the same
    // kind, with a non-null array or object.
    if (typeOf (read) != typeOf (expected))
        return testing::AssertionFailure() << typeOf (read) << " where " << typeOf (expected) << " was expected";

    if (auto* items = read.getArray())
    {
        auto* expectedItems = expected.getArray();

        if (items->size() != expectedItems->size())
            return testing::AssertionFailure() << items->size() << " items instead of " << expectedItems->size();

        // A mismatch found deeper comes back with its item index appended, building a path to the
        // failure.
        for (int i = 0; i < items->size(); ++i)
            if (auto result = sameValue (items->getReference (i), expectedItems->getReference (i)); ! result)
                return result << " at item " << i;

        return testing::AssertionSuccess();
    }

    if (auto* object = read.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        const auto& expectedProperties = expected.getDynamicObject()->getProperties();

        if (properties.size() != expectedProperties.size())
            return testing::AssertionFailure() << properties.size() << " keys instead of " << expectedProperties.size();

        // Properties are compared by position, so the order of keys must match too, including how
        // a repeated key settles.
        for (int i = 0; i < properties.size(); ++i)
        {
            if (properties.getName (i) != expectedProperties.getName (i))
                return testing::AssertionFailure() << "key " << properties.getName (i).toString()
                                                   << " instead of " << expectedProperties.getName (i).toString();

            if (auto result = sameValue (*properties.getVarPointerAt (i), *expectedProperties.getVarPointerAt (i)); ! result)
                return result << " under " << properties.getName (i).toString();
        }

        return testing::AssertionSuccess();
    }

    if (read.isDouble())
    {
        const auto a = static_cast<double> (read), b = static_cast<double> (expected);

        // Compared with != and signbit together, so -0.0 against 0.0 fails; 1e400 reads as
        // infinity on both sides and passes.
        if (a != b || std::signbit (a) != std::signbit (b))
            return testing::AssertionFailure() << juce::String (a, 20) << " instead of " << juce::String (b, 20);

        return testing::AssertionSuccess();
    }

    // bool, int, int64, string and void are compared by their text.
    if (read.toString() != expected.toString())
        return testing::AssertionFailure() << "\"" << read.toString() << "\" instead of \"" << expected.toString() << "\"";

    return testing::AssertionSuccess();
}
} // namespace

TEST (BoundedJsonReaderTest, JsonReadsAsJucesParserReadsIt)
{
    // The integers straddle the 32-bit and 64-bit limits, so whatever type JUCE picks at each
    // boundary, the reader must pick the same. The last rows sit exactly at maximumNesting and
    // must still read.
    const std::string texts[] {
        "{}",
        "[]",
        R"({"ad_public_id":"ad-7","ad_copy":"Try the filter","ad_copy_highlighted":"filter",)"
        R"("image_url":"https://example.invalid/p.png","link_url":"https://example.invalid/","link_button_text":"More"})",
        " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" :{ } }\r\n ",
        "[0, -0, 7, -7, 2147483647, 2147483648, -2147483647, -2147483648, -2147483649]",
        "[9223372036854775807, -9223372036854775807, 1099511627776]",
        "[1.5, -1.5, 0.1, 1e3, 1E-3, 2.5e+10, -0.0, 0e0, 123456789012345678901234567890.5, 1e400]",
        R"(["", "plain", "\"\\\/\b\f\n\r\t", "\u00e9\u4E2D\u0041"])",
        "[\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"]",
        "[\"a raw\ttab and\nline\"]",
        "[true, false, null, [null], {\"n\":null}]",
        R"({"a":1,"b":2,"a":3})",
        "{\"a key with spaces\":1,\"caf\xC3\xA9\":2,\"0\":3}",
        R"({"ad_copy":"Try the 'filter'","extra":["\"[", "'{", "]]]", "}}"]})",
        nested (BoundedJsonReader::maximumNesting),
        nestedObjects (BoundedJsonReader::maximumNesting),
        R"({"numbers":{"id":42,"price":-3.25,"big":3000000000}})",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substr (0, 120));
        const auto read = BoundedJsonReader::parse (textOf (text));
        const auto expected = juce::JSON::parse (textOf (text));
        // Guards the table itself: a row JUCE cannot read would compare void with void and prove
        // nothing.
        ASSERT_FALSE (expected.isVoid()) << "the table holds JSON that JUCE's parser reads";
        EXPECT_TRUE (sameValue (read, expected));
    }
}

// Each row must give void, never a partial value.
TEST (BoundedJsonReaderTest, WhatJsonCannotHoldIsRefusedWhole)
{
    const std::pair<const char*, std::string> cases[] {
        { "empty",                          "" },
        { "white space only",               " \r\n" },
        { "a number at the top",            "42" },
        { "a string at the top",            "\"ad\"" },
        { "null at the top",                "null" },
        { "text after the object",          R"({"a":1} and more)" },
        { "a second object",                R"({"a":1}{"b":2})" },
        { "a comma before the brace",       R"({"a":1,})" },
        { "a comma before the bracket",     "[1,]" },
        { "a key in single quotes",         "{'a':1}" },
        { "a string in single quotes",      "['a']" },
        { "a key that is not a string",     "{a:1}" },
        { "an empty key",                   R"({"":1})" },
        { "a missing colon",                R"({"a" 1})" },
        { "a leading zero",                 "[01]" },
        { "a plus sign",                    "[+1]" },
        { "a minus sign alone",             "[-]" },
        { "a space after the minus sign",   "[- 1]" },
        { "a point without digits after",   "[1.]" },
        { "a point without digits before",  "[.5]" },
        { "an exponent without digits",     "[1e]" },
        { "a word cut short",               "[tru]" },
        { "a word in capitals",             "[True]" },
        { "an escape JSON lacks",           R"(["\a"])" },
        { "a quote escaped in a string",    R"(["\'"])" },
        { "a short unicode escape",         R"(["\u12"])" },
        { "an escaped zero",                R"(["\u0000"])" },
        { "a lone high surrogate",          R"(["\ud800"])" },
        { "a lone low surrogate",           R"(["\udc00"])" },
        { "a high surrogate and a letter",  R"(["\ud800\u0041"])" },
        { "an unclosed string",             "[\"abc" },
        { "an unclosed object",             R"({"a":1)" },
        { "a form feed between items",      "[1,\f2]" },
        { "a vertical tab before an item",  "[\v1]" },
        { "a control character in front",   "\x04{}" },
        { "a no-break space between items", "[1,\xC2\xA0" "2]" },
        { "Latin-1 in a string",            "[\"caf\xE9\"]" },
        { "an overlong zero in a string",   "[\"a\xC0\x80\"]" },
        { "a surrogate in UTF-8",           "[\"\xED\xA0\x80\"]" },
        { "arrays one level too deep",      nested (BoundedJsonReader::maximumNesting + 1) },
        { "objects one level too deep",     nestedObjects (BoundedJsonReader::maximumNesting + 1) },
        { "65,000 brackets",                std::string (65000, '[') },
        // JUCE's parser would read on past the end of the text, or take the
        // quote for a digit, and recurse until the stack ran out.
        { "a minus sign before the end",    "[-" },
        { "brackets after a zero byte",     std::string ("[-\r\0,", 5) + std::string (65000, '[') },
        { "brackets after a minus and a quote", "[-\"," + std::string (65000, '[') },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (BoundedJsonReader::parse (textOf (text)).isVoid());
    }
}

// Checked against fixed values: an escaped surrogate pair must become the single four-byte
// character, 99999999999999999999 is past the 64-bit range and stays a double equal to 1e20, and
// the 64-bit minimum comes back with the same value as a double.
TEST (BoundedJsonReaderTest, WhereJucesResultIsUnsoundTheCharacterOrNumberIsKept)
{
    const auto pair = BoundedJsonReader::parse (R"(["\ud83d\ude00"])");
    ASSERT_TRUE (pair.isArray());
    EXPECT_EQ (pair[0].toString(), juce::String::fromUTF8 ("\xF0\x9F\x98\x80"));

    const auto big = BoundedJsonReader::parse ("[99999999999999999999, -9223372036854775808]");
    ASSERT_TRUE (big.isArray());
    EXPECT_TRUE (big[0].isDouble());
    EXPECT_EQ (static_cast<double> (big[0]), 1e20);
    EXPECT_EQ (static_cast<double> (big[1]), -9223372036854775808.0);
}
