#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Finds one text in another in time linear in their lengths: Knuth, Morris
// and Pratt's search over code points. JUCE's String::indexOf compares the
// searched-for text at every start position, which a copy and highlighted part
// of tens of thousands of characters from the ad server turn into seconds on
// the message thread.
class TextSearch
{
public:
    // The index, in characters, of the first occurrence of part in text, as
    // juce::String::indexOf gives it: case-sensitive, 0 when part is empty,
    // -1 when text does not hold it.
    static int indexOf (const juce::String& text, const juce::String& part);

   #if VONTA_TEST_HOOKS
    // How many pairs of characters the searches on the calling thread have
    // compared so far.
    static std::uint64_t comparisonsForTests();
   #endif
};
