#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host_testing
{
enum class PluginFormatKind
{
    vst3,
    lv2
};

const char* toString (PluginFormatKind kind);

// Finds the built plug-in in one format and makes instances of it through
// JUCE's format classes, the way a host's plug-in scanner and loader do.
class PluginHost
{
public:
    explicit PluginHost (PluginFormatKind kind);

    // Empty when the plug-in could not be found; the reason is in getError().
    bool isReady() const { return description != nullptr; }
    const juce::String& getError() const { return error; }
    const juce::PluginDescription& getDescription() const { return *description; }

    // Must be called on the message thread; the instance must not outlive this host.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

private:
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::PluginDescription> description;
    juce::String error;
};

// The plug-in's own parameter among those a hosted instance shows.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
} // namespace host_testing
