#include "core/MessageThreadBarrier.h"

#include <juce_events/juce_events.h>

#include <memory>

void waitForMessageThreadToCatchUp (int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr
        || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager()
        || messageManager->hasStopMessageBeenSent())
        return;

    // Messages run one after another, so once this one has run, whatever the
    // message thread was doing when it was posted has finished.
    auto handled = std::make_shared<juce::WaitableEvent>();

    if (juce::MessageManager::callAsync ([handled] { handled->signal(); }))
        handled->wait (timeoutMs);
}
