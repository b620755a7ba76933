#include "ads/AdManager.h"

#include "ads/BoundedJsonReader.h"
#include "ads/WebAddress.h"
#include "core/Constants.h"

#include <chrono>
#include <exception>
#include <thread>

namespace
{
// Closing the editor must not hang on a server: the worker is told to stop, its
// connection is cancelled and it gets a bounded time to return before the
// worker's own destructor does the final, unbounded join.
template <typename Worker>
void stopAndDelete (std::unique_ptr<Worker>& worker)
{
    if (worker != nullptr && worker->isThreadRunning())
    {
        worker->signalThreadShouldExit();
        worker->stream.cancel();

        const auto start = std::chrono::steady_clock::now();

        while (worker->isThreadRunning())
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds (5))
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    worker.reset();
}
} // namespace

AdManager::AdManager() = default;

template <typename Result>
std::function<void (Result)> AdManager::forwardToMessageThread (void (AdManager::*handler) (const Result&),
                                                                std::uint64_t AdManager::*currentRequest)
{
    const auto request = ++(this->*currentRequest);

    return [safeThis = juce::Component::SafePointer<AdManager> (this), handler, currentRequest, request] (Result result)
    {
        juce::MessageManager::callAsync ([safeThis, handler, currentRequest, request, result]
        {
            if (auto* manager = safeThis.getComponent())
                if (manager->*currentRequest == request)
                    (manager->*handler) (result);
        });
    };
}

AdManager::~AdManager()
{
    stopAndDelete (adFetcher);
    stopAndDelete (viewFetcher);
    stopAndDelete (imageFetcher);
}

void AdManager::fetchAdvertisement()
{
    try
    {
        if (adFetcher != nullptr && adFetcher->isThreadRunning())
            return;

        const auto installation = SettingsManager::getValue (constants::instanceSettingKey());
        const auto productId = constants::productId();

        if (installation.isEmpty() || productId.isEmpty())
            return;

        adResponseCallback = forwardToMessageThread (&AdManager::handleAdResponse, &AdManager::currentAdRequest);

        const CancellableWebStream::Parameters parameters { { constants::productParamName(), productId },
                                                            { constants::instanceParamName(), installation } };

        adFetcher = std::make_unique<AsyncWebFetcher> (juce::URL (constants::adEndpointUrl()), parameters,
                                                       adResponseCallback, constants::adRequestKind());
        adFetcher->startThread (juce::Thread::Priority::normal);
    }
    catch (const std::exception&)
    {
    }
}

void AdManager::handleAdResponse (const juce::String& reply)
{
    if (adFetcher != nullptr && adFetcher->isThreadRunning())
        adFetcher->stopThread (5000);

    if (readAdReply (reply))
        fetchImageFromUrl();
}

bool AdManager::readAdReply (const juce::String& reply)
{
    // The reply comes from a server: JUCE's own parser must not see it.
    const auto parsed = BoundedJsonReader::parse (reply);
    auto* object = parsed.getDynamicObject();

    if (object == nullptr || object->getProperties().isEmpty())
        return false;

    auto publicId = object->getProperty ("ad_public_id").toString();
    auto copy = object->getProperty ("ad_copy").toString();
    auto copyHighlighted = object->getProperty ("ad_copy_highlighted").toString();
    auto image = object->getProperty ("image_url").toString();
    auto link = object->getProperty ("link_url").toString();
    auto linkText = object->getProperty ("link_button_text").toString();

    adPublicId = publicId;
    adCopy = copy;
    adCopyHighlighted = copyHighlighted;
    // Both addresses are judged as they arrive, before JUCE reads them on this
    // thread: the image's is fetched, and the link is handed to the system's
    // opener, which must see one web page and nothing else. An ad whose image
    // address is none is shown without an image; one whose link is none
    // offers no link.
    imageUrl = WebAddress::isReceivedWebAddress (image) ? image : juce::String();
    linkUrl = WebAddress::isReceivedWebAddress (link) ? link : juce::String();
    linkButtonText = linkText;
    return true;
}

void AdManager::fetchImageFromUrl()
{
    try
    {
        imageResultCallback = forwardToMessageThread (&AdManager::handleImageResult, &AdManager::currentImageRequest);

        imageFetcher = std::make_unique<AsyncImageFetcher> (juce::URL (imageUrl), imageResultCallback);
        imageFetcher->startThread (juce::Thread::Priority::normal);
    }
    catch (const std::exception&)
    {
    }
}

void AdManager::handleImageResult (const juce::Image& image)
{
    if (imageFetcher != nullptr && imageFetcher->isThreadRunning())
        imageFetcher->stopThread (5000);

    adImage = image;

    if (onAdLoaded)
        onAdLoaded();
}

void AdManager::registerAdView()
{
    try
    {
        const auto installation = SettingsManager::getValue (constants::instanceSettingKey());

        if (installation.isEmpty() || adPublicId.isEmpty())
            return;

        viewReportCallback = forwardToMessageThread (&AdManager::handleViewReportResponse, &AdManager::currentViewRequest);

        const CancellableWebStream::Parameters parameters { { constants::adIdParamName(), adPublicId },
                                                            { constants::instanceParamName(), installation } };

        viewFetcher = std::make_unique<AsyncWebFetcher> (juce::URL (constants::viewReportEndpointUrl()), parameters,
                                                         viewReportCallback, constants::postRequestKind());
        viewFetcher->startThread (juce::Thread::Priority::normal);
    }
    catch (const std::exception&)
    {
    }
}

void AdManager::handleViewReportResponse (const juce::String&)
{
    if (viewFetcher != nullptr && viewFetcher->isThreadRunning())
        viewFetcher->stopThread (5000);
}
