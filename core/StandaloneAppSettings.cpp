#include "core/StandaloneAppSettings.h"

#include "core/SettingsManager.h"

juce::PropertiesFile::Options StandaloneAppSettings::getOptions()
{
    // As JUCE's standalone application sets them up for itself.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    // Only where it matters: the plug-in's own folder names must not be
    // readable in its binaries, and this one is also the settings store's.
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "";
   #endif
    return options;
}

std::unique_ptr<juce::PropertiesFile> StandaloneAppSettings::open()
{
    if (auto properties = SettingsManager::openPropertiesFile (getOptions()))
        return properties;

    // No file behind it: JUCE neither reads nor saves one.
    return std::make_unique<juce::PropertiesFile> (juce::File(), getOptions());
}
