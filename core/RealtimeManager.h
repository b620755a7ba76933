#pragma once

#include "core/MessageThreadQueue.h"
#include "core/VaZeEngine.h"

#include <juce_events/juce_events.h>

class PluginProcessor;

// Owns the lo-fi engine and the queue through which the audio thread could
// reach the message thread.
class RealtimeManager
{
public:
    explicit RealtimeManager (PluginProcessor& owner);
    ~RealtimeManager();

    void startDrainer (int periodMs);

    // Empties the queue on the message thread.
    class MessageThreadQueueDrainer : public juce::Timer
    {
    public:
        explicit MessageThreadQueueDrainer (RealtimeManager& managerToDrain) : manager (managerToDrain) {}
        void timerCallback() override;

    private:
        RealtimeManager& manager;
    };

    MessageThreadQueue messageThreadQueue;
    MessageThreadQueueDrainer drainer;
    PluginProcessor& processor;
    VaZeEngine engine;
    juce::String debugLog;

    JUCE_DECLARE_NON_COPYABLE (RealtimeManager)
};
