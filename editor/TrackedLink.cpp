/*
 * Builds a web address from the configured base address with three query parameters, the last
 * carrying the caller's text, and opens it in the browser only when the built address is not
 * empty.
 */
#include "editor/TrackedLink.h"

#include "core/Constants.h"
#include "editor/ExternalOpener.h"

juce::URL makeTrackedLink (const juce::String& value)
{
    return juce::URL (constants::trackedLinkAddress())
        .withParameter (constants::trackedLinkParam1Name(), constants::trackedLinkParam1Value())
        .withParameter (constants::trackedLinkParam2Name(), constants::trackedLinkParam2Value())
        .withParameter (constants::trackedLinkParam3Name(), value);
}

void openTrackedLink (const juce::String& value)
{
    const auto url = makeTrackedLink (value);

    // Whether a browser came up is nobody's business here.
    if (! url.isEmpty())
        ExternalOpener::openWebLink (url);
}
