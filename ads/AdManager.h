#pragma once

#include "ads/AsyncImageFetcher.h"
#include "ads/AsyncWebFetcher.h"
#include "ads/BoundedJsonReader.h"
#include "core/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// Fetches one advertisement and its image for the ad panel, and reports the
// view when the panel is closed. Everything here runs on the message thread; it
// is a component only so that late results can find out, through a safe
// pointer, whether it still exists.
class AdManager : public juce::Component
{
public:
    // Replies nested deeper than this are refused; the ad description is one
    // flat object.
    static constexpr int maxReplyNesting = BoundedJsonReader::maximumNesting;

    AdManager();
    ~AdManager() override;

    void fetchAdvertisement();
    void registerAdView();

    SettingsManager settingsManager;

    std::unique_ptr<AsyncWebFetcher> adFetcher;
    std::unique_ptr<AsyncImageFetcher> imageFetcher;
    std::unique_ptr<AsyncWebFetcher> viewFetcher;

    std::function<void (juce::String)> adResponseCallback;
    std::function<void (juce::Image)> imageResultCallback;
    std::function<void (juce::String)> viewReportCallback;

    // Called once the ad text has arrived and its image request has ended,
    // with or without an image.
    std::function<void()> onAdLoaded;

   #if VONTA_TEST_HOOKS
    // Reads a reply as handleAdResponse does, without fetching its image.
    bool readAdReplyForTesting (const juce::String& reply) { return readAdReply (reply); }
   #endif

    juce::String adPublicId;
    juce::String adCopy;
    juce::String adCopyHighlighted;
    juce::String imageUrl;
    juce::Image adImage;
    juce::String linkUrl;
    juce::String linkButtonText;

private:
    // A worker's result arrives in one posted message; this posts it once more
    // and only that second message checks that the manager still exists. Each
    // call starts a new request in the given slot, and a result reaches its
    // handler only while its request is still the slot's current one: a worker
    // that was replaced meanwhile must not stop its successor.
    template <typename Result>
    std::function<void (Result)> forwardToMessageThread (void (AdManager::*handler) (const Result&),
                                                         std::uint64_t AdManager::*currentRequest);

    void handleAdResponse (const juce::String& reply);
    // Fills the ad's texts and addresses from a reply; false when it holds no ad.
    bool readAdReply (const juce::String& reply);
    void fetchImageFromUrl();
    void handleImageResult (const juce::Image& image);
    void handleViewReportResponse (const juce::String& reply);

    std::uint64_t currentAdRequest = 0;
    std::uint64_t currentImageRequest = 0;
    std::uint64_t currentViewRequest = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdManager)
};
