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

    // Opens any properties file as the settings file is opened: one whose
    // text or values the XML guard refuses is first kept aside, so that
    // neither this object nor any later one hands them to JUCE's parser.
    // Nothing when the file cannot be opened, or cannot be moved aside.
    static std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options);
    static juce::PropertiesFile::Options getOptions();

private:
    static void setAsideUnreadableFile (juce::PropertiesFile& properties);
    static bool holdsRefusedValue (juce::PropertiesFile& properties);
    static void setAsideFile (const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
