#include "editor/TextSearch.h"

#include <vector>

namespace
{
#if VONTA_TEST_HOOKS
thread_local std::uint64_t comparisons = 0;
#endif

bool same (juce::juce_wchar a, juce::juce_wchar b)
{
   #if VONTA_TEST_HOOKS
    ++comparisons;
   #endif
    return a == b;
}

// The characters as JUCE's own search reads them.
std::vector<juce::juce_wchar> codePointsOf (const juce::String& text)
{
    std::vector<juce::juce_wchar> characters;

    for (auto p = text.getCharPointer();;)
    {
        const auto character = p.getAndAdvance();

        if (character == 0)
            return characters;

        characters.push_back (character);
    }
}
} // namespace

#if VONTA_TEST_HOOKS
std::uint64_t TextSearch::comparisonsForTests()
{
    return comparisons;
}
#endif

int TextSearch::indexOf (const juce::String& text, const juce::String& part)
{
    if (part.isEmpty())
        return 0;

    const auto haystack = codePointsOf (text);
    const auto needle = codePointsOf (part);

    // Only text that is not UTF-8 reads as ending at its first character;
    // JUCE then finds it where the text ends.
    if (needle.empty())
        return (int) haystack.size();

    // border[i]: the length of the longest proper prefix of needle[0..i] that
    // is also a suffix of it, where a mismatch after i resumes.
    std::vector<size_t> border (needle.size(), 0);

    // The length of the match once the character after a match of the given
    // length is looked at. A call lengthens the match by one at most, and each
    // further comparison shortens it, so a pass compares at most twice per
    // character.
    const auto extend = [&] (size_t matched, juce::juce_wchar character)
    {
        for (;;)
        {
            if (same (character, needle[matched]))
                return matched + 1;

            if (matched == 0)
                return matched;

            matched = border[matched - 1];
        }
    };

    for (size_t i = 1, matched = 0; i < needle.size(); ++i)
    {
        matched = extend (matched, needle[i]);
        border[i] = matched;
    }

    for (size_t i = 0, matched = 0; i < haystack.size(); ++i)
    {
        matched = extend (matched, haystack[i]);

        if (matched == needle.size())
            return (int) (i + 1 - needle.size());
    }

    return -1;
}
