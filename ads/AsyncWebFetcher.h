#pragma once

#include "ads/CancellableWebStream.h"

#include <juce_events/juce_events.h>

#include <functional>

// One background web request whose reply text reaches a callback on the
// message thread. Deleting the worker cancels the request and waits for it.
class AsyncWebFetcher : public juce::Thread
{
public:
    AsyncWebFetcher (const juce::URL& address,
                     const CancellableWebStream::Parameters& requestParameters,
                     std::function<void (const juce::String&)> callback,
                     const juce::String& kind);
    ~AsyncWebFetcher() override;

    void run() override;

    CancellableWebStream stream;

private:
    juce::URL url;
    CancellableWebStream::Parameters parameters;
    std::function<void (const juce::String&)> onComplete;
    juce::String requestKind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncWebFetcher)
};
