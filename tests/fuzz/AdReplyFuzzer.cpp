// The ad server's reply, decoded to text as the web fetcher does and turned
// into an ad by the ad manager.

#include "FuzzSupport.h"

#include "ads/AdManager.h"
#include "ads/CancellableWebStream.h"
#include "ads/WebReplyText.h"

// Replies up to the web stream's limit reach the manager.
static_assert (VONTA_FUZZ_MAX_LEN >= CancellableWebStream::maxReplyBytes, "the longest input is shorter than a reply can be");

namespace
{
AdManager* adManager = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    adManager = new AdManager();
    fuzzing::deleteAtExit ([]
    {
        delete adManager;
        adManager = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryOutputStream body;
    body.write (data, size);

    // As the fetcher makes the text, and as JUCE's own conversion makes it,
    // which keeps whatever follows a zero byte: whatever string it is handed,
    // the manager reads no further than the string's end.
    for (const auto& reply : { WebReplyText::fromBytes (data, size), body.toString() })
    {
        if (adManager->readAdReplyForTesting (reply))
        {
            // Only a web page may be opened from an ad.
            const auto link = adManager->linkUrl;
            fuzzing::check (link.isEmpty() || link.startsWithIgnoreCase ("http://") || link.startsWithIgnoreCase ("https://"),
                            "the ad's link is not a web address");
        }
    }

    return 0;
}
