#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The per-user settings file. Nothing is kept in memory: every read and write
// opens the file afresh, so a value written by one instance (or by hand) is seen
// by the next read of any other.
class SettingsManager : public juce::Component
{
public:
    SettingsManager();
    ~SettingsManager() override;

    static juce::String getValue (const juce::String& key);
    static void setValue (const juce::String& key, const juce::String& value);

    static std::unique_ptr<juce::PropertiesFile> openPropertiesFile();

    // Opens any properties file as the settings file is opened. One that is
    // not worth reading (see SettingsFileGuard) is first kept aside, so that
    // JUCE never reads it; when it cannot be moved, there is nothing. A value
    // that JUCE could not save is dropped alone: the file is kept beside as
    // it was and rewritten without it, or, where no copy can be kept, the
    // object goes without it and never saves over the file.
    static std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options);
    static juce::PropertiesFile::Options getOptions();

   #if VONTA_TEST_HOOKS
    // Makes keeping a file aside fail, as in a folder that cannot be written
    // (which root can write all the same).
    static void setKeepingAsideFailsForTests (bool fails);
   #endif

private:
    static bool setAsideUnreadableFile (juce::PropertiesFile& properties);
    static juce::StringArray keysOfRefusedValues (juce::PropertiesFile& properties);
    static bool wouldBeRefused (juce::PropertiesFile& properties);
    static bool setAsideFile (const juce::File& file);
    static bool keepCopyAside (const juce::File& file);
    static juce::File asideFileFor (const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
