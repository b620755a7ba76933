// The copy line's search for its highlighted part: JUCE's answer, with work
// that grows with the texts' lengths, not their product.

#include "editor/TextSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace
{
juce::String fromCodePoints (std::vector<juce::juce_wchar> characters)
{
    // characters is taken by value, so the terminating zero that the UTF-32 pointer needs is added
    // to a copy. This also lets a lone surrogate such as 0xd800 be built.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// At most two comparisons per character of each text.
void expectLinearWork (std::uint64_t comparisons, const juce::String& text, const juce::String& part)
{
    // The bound is cast to 64 bits before it is doubled. For the run of 43,000 a's against 21,000
    // a's plus b, it allows 2 × 64,001 = 128,002 comparisons. A naive search would need about
    // 21,000 × 22,000.
    EXPECT_LE (comparisons, 2u * (std::uint64_t) (text.length() + part.length()));
}

// Small enough for JUCE's own search to answer at once.
constexpr int shortText = 1000;
} // namespace

TEST (TextSearchTest, FindsWhatJuceFindsWithWorkLinearInTheTexts)
{
    struct Case
    {
        const char* name;
        juce::String text, part;
        int expected;
    };

    // The clef is one character, so "a" + clef + "b" + clef + "c" puts clef + "c" at index 3, not
    // at its byte offset.
    const auto clef = fromCodePoints ({ 0x1d11e });          // four bytes in UTF-8
    const auto highSurrogate = fromCodePoints ({ 0xd800 });  // held alone, as JUCE can
    const auto lowSurrogate = fromCodePoints ({ 0xdc00 });

    // Worked long cases: 43,000 a's plus b, minus the 21,001-character part, gives a match at
    // 22,000. 60,000 characters of "ab" plus c, minus the 30,001-character part, gives 30,000.
    const Case cases[] {
        { "both empty", "", "", 0 },
        { "nothing to find", "Warm tape", "", 0 },
        { "an empty text", "", "tape", -1 },
        { "absent", "Warm tape", "hiss", -1 },
        { "longer than the text", "tape", "tapes", -1 },
        { "the whole text", "Warm tape", "Warm tape", 0 },
        { "at the start", "Warm tape", "Warm", 0 },
        { "at the end", "Warm tape", "tape", 5 },
        { "the last character", "Warm tape", "e", 8 },
        { "twice: the first", "mix mix", "mix", 0 },
        { "case counts", "tape TAPE Tape", "Tape", 10 },
        { "overlapping runs", "aaaab", "aaab", 1 },
        { "a repeat that falls back", "abcabcabd", "abcabd", 3 },
        { "a prefix that recurs", "aabaabaaab", "aabaaab", 3 },
        { "a near miss at the end", "abababa", "ababab", 0 },
        { "accented", juce::String::fromUTF8 ("caf\xc3\xa9 cr\xc3\xa8me"), juce::String::fromUTF8 ("cr\xc3\xa8me"), 5 },
        { "sharing a lead byte", juce::String::fromUTF8 ("\xc3\xa9\xc3\xaa"), juce::String::fromUTF8 ("\xc3\xaa"), 1 },
        { "counted in characters, not bytes", "a" + clef + "b" + clef + "c", clef + "c", 3 },
        { "emoji", juce::String::fromUTF8 ("Hi \xf0\x9f\x98\x80\xf0\x9f\x98\x81!"),
          juce::String::fromUTF8 ("\xf0\x9f\x98\x81"), 4 },
        { "a lone low surrogate", "a" + highSurrogate + lowSurrogate + "b", lowSurrogate + "b", 2 },
        { "surrogates are not the character they would pair to", fromCodePoints ({ 0x10000 }),
          highSurrogate + lowSurrogate, -1 },
        { "the longest code point", fromCodePoints ({ 0x61, 0x10ffff, 0x62 }), fromCodePoints ({ 0x10ffff }), 1 },
        // A naive search compares 21,000 characters at each of 22,000 starts.
        { "a long run that never ends in b", repeated ("a", 43000), repeated ("a", 21000) + "b", -1 },
        { "a long run that ends in b", repeated ("a", 43000) + "b", repeated ("a", 21000) + "b", 22000 },
        { "a long period", repeated ("ab", 30000) + "c", repeated ("ab", 15000) + "c", 30000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The long cases skip JUCE's own search, which is checked only below shortText.
        if (c.text.length() < shortText)
        {
            EXPECT_EQ (c.text.indexOf (c.part), c.expected) << "the table agrees with JUCE";
        }

        // The comparison count accumulates across calls. The difference around one call is that
        // call's work.
        const auto before = TextSearch::comparisonsForTests();
        EXPECT_EQ (TextSearch::indexOf (c.text, c.part), c.expected);
        expectLinearWork (TextSearch::comparisonsForTests() - before, c.text, c.part);
    }

    // Few distinct characters make repeats, overlaps and near misses common.
    const juce::juce_wchar alphabet[] { 'a', 'b', 0xe9, 0x1d11e, 0xd800 };
    // A fixed seed makes every run produce the same 5,000 rounds, so a failure can be repeated.
    juce::Random random (40);

    const auto randomText = [&] (int maxLength)
    {
        // The length runs from 0 to maxLength inclusive, so empty texts and empty parts also
        // occur.
        std::vector<juce::juce_wchar> characters ((size_t) random.nextInt (maxLength + 1));

        for (auto& character : characters)
            character = alphabet[random.nextInt ((int) std::size (alphabet))];

        return fromCodePoints (characters);
    };

    // Every random text is short, so JUCE's answer serves as the expected result directly.
    for (int round = 0; round < 5000; ++round)
    {
        const auto text = randomText (24);
        const auto part = randomText (6);
        SCOPED_TRACE (("mixed text " + text + ", part " + part).toStdString());

        const auto before = TextSearch::comparisonsForTests();
        // ASSERT_EQ stops at the first disagreement, and the trace shows both strings.
        ASSERT_EQ (TextSearch::indexOf (text, part), text.indexOf (part));
        expectLinearWork (TextSearch::comparisonsForTests() - before, text, part);
    }
}
