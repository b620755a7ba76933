#pragma once

#include "core/VaZeEngine.h"

#include <juce_events/juce_events.h>

class PluginProcessor;

class RealtimeManager
{
public:
    explicit RealtimeManager (PluginProcessor& owner);
    ~RealtimeManager();

    void startDrainer (int periodMs);

    PluginProcessor& processor;
    VaZeEngine engine;
    juce::String debugLog;
};
