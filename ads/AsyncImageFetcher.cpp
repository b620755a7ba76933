/*
 * Runs one image download on the worker thread. download() opens the connection through the
 * stream, checks for status 200, reads at most maxImageBytes and decodes with a side limit and an
 * exit check, turning each failure into an invalid image. run() then posts the image to the
 * message thread unless the worker is being stopped. The destructor sets the exit flag before
 * cancelling, so a connection opened in between is refused by open() or reached by the cancel, and
 * then waits for the thread with no time limit.
 */
#include "ads/AsyncImageFetcher.h"

#include "ads/AdImageDecoding.h"

#include <atomic>
#include <stdexcept>
#include <string>

#if VONTA_TEST_HOOKS
namespace
{
// Atomic because workers on different threads increment it while a test reads it.
std::atomic<int> decodesBegun { 0 };
} // namespace

int AsyncImageFetcher::decodesBegunForTests() { return decodesBegun; }
#endif

AsyncImageFetcher::AsyncImageFetcher (const juce::URL& address, std::function<void (const juce::Image&)> callback)
    : juce::Thread ("Async Image Fetcher Thread"),
      url (address),
      onComplete (std::move (callback))
{
}

AsyncImageFetcher::~AsyncImageFetcher()
{
    signalThreadShouldExit();
    stream.cancel();
    stopThread (-1);
}

juce::Image AsyncImageFetcher::download()
{
    auto* current = stream.open (url, false);

    if (current == nullptr)
        return {};

    // Each failure has its reason, which stays here: nobody shows or logs it.
    try
    {
        if (! current->connect() || current->isError())
            throw std::runtime_error ("Failed to connect to URL.");

        if (current->getStatusCode() != 200)
            throw std::runtime_error ("HTTP Request failed with status code: " + std::to_string (current->getStatusCode()));

        juce::MemoryOutputStream body;

        if (! CancellableWebStream::readBody (*current, *this, maxImageBytes, body) || body.getDataSize() == 0)
            throw std::runtime_error ("Failed to read data from stream.");

       #if VONTA_TEST_HOOKS
        ++decodesBegun;
       #endif

        // The decoder is handed a check of the exit flag, so a destructor that is waiting can stop
        // a long decode too.
        auto image = decodeAdImage (body.getData(), body.getDataSize(), maxImageSide, [this] { return threadShouldExit(); });

        if (! image.isValid())
            throw std::runtime_error ("Failed to load image from data.");

        return image;
    }
    catch (const std::exception&)
    {
    }

    return {};
}

void AsyncImageFetcher::run()
{
    juce::Image image;

    try
    {
        image = download();
    }
    catch (const std::exception&)
    {
        image = {};
    }

    // The callback is copied into the message rather than reached through this, because the worker
    // may be deleted before the posted message runs.
    if (threadShouldExit() || ! onComplete)
        return;

    juce::MessageManager::callAsync ([callback = onComplete, image]
    {
        if (callback)
            callback (image);
    });
}
