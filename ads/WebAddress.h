#pragma once

#include <juce_core/juce_core.h>

// The one rule for the web addresses that the program fetches (with libcurl)
// or hands to the system's opener (xdg-open), some of which come from the ad
// server: http or https; a real host straight after "scheme://", a host name
// or an IP literal with at most a port; no control character or white space
// anywhere, where the opener would read the rest of a line break as another
// address; and short enough to be handed over whole.
class WebAddress
{
public:
    // The longest address, in bytes of UTF-8 as it goes out. Far beyond any
    // real page's or picture's (servers commonly refuse request lines over
    // 8 KiB), well under what one argument to the opener may hold on Linux
    // (MAX_ARG_STRLEN, 128 KiB), and short enough that JUCE's reading of an
    // address, whose time grows with the square of its parameters, stays brief
    // on the message thread.
    static constexpr int maxBytes = 8 * 1024;

    // Whether the text, exactly as it stands, is a web address by the rule
    // above; it is not made into a juce::URL.
    static bool isWebAddress (const juce::String& text);

    // The address as JUCE writes it out, its parameters encoded, or an empty
    // text when that is no web address.
    static juce::String textOf (const juce::URL& url);

    // For an address received as text, which JUCE will read and write out
    // again: both the text and what JUCE writes of it are web addresses. The
    // text is judged first, so JUCE never reads one too long.
    static bool isReceivedWebAddress (const juce::String& text);
};
