#pragma once

#include "core/GuardedPropertiesFile.h"
#include "core/KnownSettings.h"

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

    // Typed as what it is, so that a caller's save() is the one that writes
    // (JUCE's own is not virtual, and through a juce::PropertiesFile it
    // leaves the writing to the object's timer or its end).
    static std::unique_ptr<GuardedPropertiesFile> openPropertiesFile();

    // Opens any properties file as the settings file is opened, so that it
    // holds only what its readers can take and what reads back once saved
    // (see GuardedPropertiesFile):
    // - one not worth reading (see SettingsFileGuard), or one that JUCE
    //   could not read, is first kept aside and the set starts empty;
    // - a value that is not kept is dropped alone: the file is kept beside as
    //   it was and rewritten without it.
    // Where a file cannot be kept aside, nothing is ever saved over it: a
    // file JUCE must not read gives nothing at all, any other an object that
    // never saves.
    static std::unique_ptr<GuardedPropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options,
                                                                       const KnownSettings& known);
    static juce::PropertiesFile::Options getOptions();

    // The keys the plug-in reads from its file, and what their readers take.
    static KnownSettings knownSettings();

   #if VONTA_TEST_HOOKS
    // Makes keeping a file aside fail, as in a folder that cannot be written
    // (which root can write all the same).
    static void setKeepingAsideFailsForTests (bool fails);
   #endif

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
