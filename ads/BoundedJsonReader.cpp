/*
 * Parses JSON from a range of UTF-8 bytes with one cursor that only moves forward. parse() first
 * checks that the bytes are UTF-8 without zeros, and readText() then takes one object or array
 * followed only by white space. readValue() picks a reader by the first character and is the one
 * place that checks depth, handing level + 1 to readObject() and readArray(). Strings gather their
 * bytes in a std::string, decoding escapes to UTF-8, and numbers are scanned before being
 * converted to int, int64 or double. Any failure returns false up the chain, and readText() then
 * gives void.
 */
#include "ads/BoundedJsonReader.h"

#include "ads/WebReplyText.h"

#include <cstdint>
#include <limits>
#include <string>

namespace
{
class Reader
{
public:
    // Every read tests p against end before it dereferences, so the text needs no terminator.
    Reader (const char* text, const char* textEnd) : p (text), end (textEnd) {}

    juce::var readText()
    {
        skipWhitespace();

        // A bare string or number at the top level is refused, as it is by JUCE.
        if (p == end || (*p != '{' && *p != '['))
            return {};

        juce::var result;

        if (! readValue (result, 1))
            return {};

        skipWhitespace();
        // Anything but white space after the value voids the whole result: "{} x" gives void.
        return p == end ? result : juce::var();
    }

private:
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }

    void skipWhitespace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool take (char c)
    {
        if (p == end || *p != c)
            return false;

        ++p;
        return true;
    }

    // The switch in readValue has not consumed the first letter, so it is taken again here; "tru"
    // or "nul" at the end fails.
    bool takeWord (const char* word)
    {
        for (; *word != 0; ++word)
            if (! take (*word))
                return false;

        return true;
    }

    bool takeDigits()
    {
        const auto* start = p;

        while (p < end && isDigit (*p))
            ++p;

        // True only when at least one digit was consumed.
        return p > start;
    }

    // The one place that descends: an object or an array at this level is
    // refused past the limit before anything of it is read.
    bool readValue (juce::var& result, int level)
    {
        if (p == end)
            return false;

        switch (*p)
        {
            case '{':
                // The outermost bracket is level 1, so with a limit of 32 a 33rd nested bracket
                // fails before any of its contents are read.
                return level <= BoundedJsonReader::maximumNesting && readObject (result, level);

            case '[':
                return level <= BoundedJsonReader::maximumNesting && readArray (result, level);

            case '"':
            {
                juce::String text;

                if (! readString (text))
                    return false;

                result = text;
                return true;
            }

            case 't':
                result = true;
                return takeWord ("true");

            case 'f':
                result = false;
                return takeWord ("false");

            case 'n':
                result = juce::var();
                return takeWord ("null");

            default:
                return readNumber (result);
        }
    }

    bool readObject (juce::var& result, int level)
    {
        ++p;
        // From the next line on the object belongs to result, so an early false leaves nothing to
        // free.
        auto* object = new juce::DynamicObject();
        result = juce::var (object);
        auto& properties = object->getProperties();

        skipWhitespace();

        if (take ('}'))
            return true;

        for (;;)
        {
            juce::String name;

            // Keys must be strings and must not be empty: {"":1} refuses the whole text.
            if (p == end || *p != '"' || ! readString (name) || name.isEmpty())
                return false;

            skipWhitespace();

            if (! take (':'))
                return false;

            skipWhitespace();
            juce::var value;

            if (! readValue (value, level + 1))
                return false;

            // A repeated key replaces the value stored under the earlier one.
            properties.set (juce::Identifier (name), std::move (value));
            skipWhitespace();

            if (take ('}'))
                return true;

            // After a comma the loop wants a key again, so a trailing comma such as {"a":1,}
            // fails.
            if (! take (','))
                return false;

            skipWhitespace();
        }
    }

    bool readArray (juce::var& result, int level)
    {
        ++p;
        result = juce::var (juce::Array<juce::var>());
        auto* items = result.getArray();

        skipWhitespace();

        if (take (']'))
            return true;

        for (;;)
        {
            juce::var value;

            if (! readValue (value, level + 1))
                return false;

            items->add (std::move (value));
            skipWhitespace();

            if (take (']'))
                return true;

            if (! take (','))
                return false;

            skipWhitespace();
        }
    }

    // Reads exactly four hex digits, the most significant first: "00e9" gives 0xe9.
    bool readHexUnit (std::uint32_t& unit)
    {
        unit = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (p == end)
                return false;

            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (*p++));

            if (digit < 0)
                return false;

            unit = (unit << 4) | static_cast<std::uint32_t> (digit);
        }

        return true;
    }

    // 0xe9 is below 0x800, so it becomes two bytes, 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
    static void appendUtf8 (std::string& text, std::uint32_t c)
    {
        if (c < 0x80)
        {
            text += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            text += static_cast<char> (0xc0 | (c >> 6));
            text += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            text += static_cast<char> (0xe0 | (c >> 12));
            text += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            text += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            text += static_cast<char> (0xf0 | (c >> 18));
            text += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            text += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            text += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    bool readEscapedCharacter (std::string& text)
    {
        std::uint32_t c = 0;

        // A zero and a low half standing alone are refused; a high half must be followed at once
        // by an escaped low half.
        if (! readHexUnit (c) || c == 0 || (c >= 0xdc00 && c <= 0xdfff))
            return false;

        if (c >= 0xd800 && c <= 0xdbff)
        {
            std::uint32_t low = 0;

            if (! take ('\\') || ! take ('u') || ! readHexUnit (low) || low < 0xdc00 || low > 0xdfff)
                return false;

            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }

        appendUtf8 (text, c);
        return true;
    }

    // The text is UTF-8 already, so a run of plain characters is copied as it
    // stands.
    bool readString (juce::String& result)
    {
        ++p;
        std::string text;

        for (;;)
        {
            const auto* run = p;

            // Plain bytes, control characters and multi-byte sequences included, are copied as
            // they stand.
            while (p < end && *p != '"' && *p != '\\')
                ++p;

            text.append (run, static_cast<size_t> (p - run));

            // An unterminated string, or a backslash at the very end, fails.
            if (p == end)
                return false;

            if (*p++ == '"')
                break;

            if (p == end)
                return false;

            switch (*p++)
            {
                case '"':  text += '"'; break;
                case '\\': text += '\\'; break;
                case '/':  text += '/'; break;
                case 'b':  text += '\b'; break;
                case 'f':  text += '\f'; break;
                case 'n':  text += '\n'; break;
                case 'r':  text += '\r'; break;
                case 't':  text += '\t'; break;

                case 'u':
                    if (! readEscapedCharacter (text))
                        return false;

                    break;

                // Any other escape letter, such as \x, refuses the text.
                default:
                    return false;
            }
        }

        result = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        return true;
    }

    bool readNumber (juce::var& result)
    {
        // Only a minus is accepted as a sign, and a digit must follow it, so "-" alone and "+1"
        // fail.
        const auto negative = take ('-');
        const auto* digits = p;

        if (p == end || ! isDigit (*p))
            return false;

        // A leading zero stands alone: "012" reads 0, and the caller then fails on "12" where it
        // expects a separator.
        if (! take ('0'))
            takeDigits();

        auto integral = true;

        // "1." fails, because a fraction needs at least one digit.
        if (take ('.'))
        {
            integral = false;

            if (! takeDigits())
                return false;
        }

        if (take ('e') || take ('E'))
        {
            integral = false;

            if (! take ('+'))
                take ('-');

            if (! takeDigits())
                return false;
        }

        if (integral)
        {
            constexpr auto largest = std::numeric_limits<juce::int64>::max();
            juce::int64 magnitude = 0;
            auto fits = true;

            for (const auto* d = digits; d < p && fits; ++d)
            {
                const auto digit = static_cast<juce::int64> (*d - '0');
                // magnitude * 10 + digit stays within int64 exactly when magnitude <= (largest -
                // digit) / 10. 2^63 and its negative therefore do not fit and are read as doubles.
                fits = magnitude <= (largest - digit) / 10;

                if (fits)
                    magnitude = magnitude * 10 + digit;
            }

            if (fits)
            {
                const auto value = negative ? -magnitude : magnitude;
                // The type follows the magnitude: 2147483647 stays an int, while 2147483648 and
                // -2147483648 become int64.
                result = (magnitude >> 31) != 0 ? juce::var (value) : juce::var (static_cast<int> (value));
                return true;
            }
        }

        // The same conversion as JUCE's parser, from the same place; the
        // number is followed by a character that is not part of one, or by
        // the end of the string.
        auto at = juce::String::CharPointerType (digits);
        const auto value = juce::CharacterFunctions::readDoubleValue (at);
        // Reading starts after the minus sign, so the sign is applied here.
        result = negative ? -value : value;
        return true;
    }

    const char* p;
    const char* const end;
};
} // namespace

juce::var BoundedJsonReader::parse (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // The check comes first, so readString can copy runs of bytes raw and no byte can be zero.
    if (! WebReplyText::isUtf8WithoutZero (start, numBytes))
        return {};

    return Reader (start, start + numBytes).readText();
}
