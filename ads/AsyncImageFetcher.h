#pragma once

#include "ads/CancellableWebStream.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

// Downloads one image with a plain GET on its own thread and hands the decoded
// image (invalid on any failure) to a callback on the message thread.
class AsyncImageFetcher : public juce::Thread
{
public:
    // Larger downloads, and pictures that declare a larger size, are refused
    // before they are decoded: the address and the bytes come from outside.
    static constexpr juce::int64 maxImageBytes = 4 * 1024 * 1024;
    static constexpr int maxImageSide = 2048;

    AsyncImageFetcher (const juce::URL& address, std::function<void (const juce::Image&)> callback);
    ~AsyncImageFetcher() override;

    void run() override;

   #if VONTA_TEST_HOOKS
    // How many downloads have reached their decode, in all workers so far.
    static int decodesBegunForTests();
   #endif

    // Only its connection and cancel are used; the download is made here.
    CancellableWebStream stream;

private:
    juce::Image download();

    juce::URL url;
    std::function<void (const juce::Image&)> onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncImageFetcher)
};
