/*
 * Finds the built plug-in and makes instances of it. The constructor hands one format to the
 * manager, asks that format for every description matching the bundle path or URI, and keeps a
 * copy only when exactly one matches. createInstance then works from that copy, and the same error
 * string carries either the lookup failure or the manager's creation failure.
 */
#include "PluginHost.h"

namespace host_testing
{
const char* toString (PluginFormatKind kind)
{
    return kind == PluginFormatKind::vst3 ? "VST3" : "LV2";
}

PluginHost::PluginHost (PluginFormatKind kind)
{
    juce::AudioPluginFormat* format = nullptr;
    juce::String fileOrIdentifier;

    if (kind == PluginFormatKind::vst3)
    {
        format = new juce::VST3PluginFormat();
        fileOrIdentifier = VONTA_VST3_BUNDLE;
    }
    else
    {
        // Scans ~/.lv2 and the system folders as soon as it exists.
        format = new juce::LV2PluginFormat();
        fileOrIdentifier = VONTA_LV2_URI;
    }

    formatManager.addFormat (format);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, fileOrIdentifier);

    // Zero matches and several matches both leave description null, so isReady() is false; two
    // matches give "2 plug-ins found for …".
    if (found.size() != 1)
    {
        error = juce::String (found.size()) + " plug-ins found for " + fileOrIdentifier;
        return;
    }

    description = std::make_unique<juce::PluginDescription> (*found[0]);
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize)
{
    if (description == nullptr)
        return {};

    return formatManager.createPluginInstance (*description, sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The first parameter whose name, allowed up to 1024 characters, equals name exactly is
    // returned.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}
} // namespace host_testing
