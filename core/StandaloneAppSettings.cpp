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

void StandaloneAppSettings::setAsideRefusedFile()
{
    // Opening it through the settings store is what sets it aside; the object
    // itself has nothing to save.
    SettingsManager::openPropertiesFile (getOptions());
}
