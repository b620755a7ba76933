#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

// A plain-text snapshot of the build, the host, the audio set-up and the state,
// for support requests. Message thread.
juce::String getDebugInfo (PluginProcessor& processor);
