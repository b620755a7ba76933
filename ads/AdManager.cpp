#include "ads/AdManager.h"

#include "ads/BoundedJsonReader.h"
#include "ads/WebAddress.h"
#include "ads/WorkerKeeper.h"
#include "core/Constants.h"

#include <exception>

namespace
{
// Closing the editor must not hang on the message thread, nor may a worker be
// killed: each is told to stop and its connection cancelled, which ends every
// step of its work soon after, and together they get this long to end. One
// still running then is left to the keeper, which deletes it when it has.
constexpr int workersEndWithinMs = 500;

template <typename Worker>
void askToStop (const std::unique_ptr<Worker>& worker)
{
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        worker->stream.cancel();
    }
}

template <typename Worker>
void deleteWhenEnded (std::unique_ptr<Worker>& worker, juce::uint32 deadline)
{
    if (worker == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (worker->waitForThreadToExit (deadline > now ? int (deadline - now) : 0))
        worker.reset();
    else
        WorkerKeeper::shared().keep (std::move (worker));
}

template <typename... Workers>
void stopAndDelete (std::unique_ptr<Workers>&... workers)
{
    (askToStop (workers), ...);
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32 (workersEndWithinMs);
    (deleteWhenEnded (workers, deadline), ...);
}

// A worker that has delivered its result is returning; it is waited for as
// briefly, and never killed.
template <typename Worker>
void awaitDelivered (const std::unique_ptr<Worker>& worker)
{
    if (worker != nullptr)
        worker->waitForThreadToExit (workersEndWithinMs);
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
    stopAndDelete (adFetcher, viewFetcher, imageFetcher);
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

        stopAndDelete (adFetcher);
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
    awaitDelivered (adFetcher);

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

        stopAndDelete (imageFetcher);
        imageFetcher = std::make_unique<AsyncImageFetcher> (juce::URL (imageUrl), imageResultCallback);
        imageFetcher->startThread (juce::Thread::Priority::normal);
    }
    catch (const std::exception&)
    {
    }
}

void AdManager::handleImageResult (const juce::Image& image)
{
    awaitDelivered (imageFetcher);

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

        stopAndDelete (viewFetcher);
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
    awaitDelivered (viewFetcher);
}
