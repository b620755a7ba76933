/*
 * Runs one text request on its own thread and posts the reply, which is empty on any failure, to
 * the message thread. The destructor sets the exit flag, cancels the stream and waits without a
 * time limit.
 */
#include "ads/AsyncWebFetcher.h"

AsyncWebFetcher::AsyncWebFetcher (const juce::URL& address,
                                  const CancellableWebStream::Parameters& requestParameters,
                                  std::function<void (const juce::String&)> callback,
                                  const juce::String& kind)
    : juce::Thread ("Background Web Fetcher Thread"),
      url (address),
      parameters (requestParameters),
      onComplete (std::move (callback)),
      requestKind (kind)
{
}

AsyncWebFetcher::~AsyncWebFetcher()
{
    signalThreadShouldExit();
    stream.cancel();
    stopThread (-1);
}

void AsyncWebFetcher::run()
{
    const auto reply = stream.fetch (url, parameters, requestKind);

    if (threadShouldExit() || ! onComplete)
        return;

    // A copy of the callback travels with the message, so it never touches a worker that is
    // already deleted.
    juce::MessageManager::callAsync ([callback = onComplete, reply]
    {
        if (callback)
            callback (reply);
    });
}
