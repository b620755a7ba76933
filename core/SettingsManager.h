#pragma once

#include "core/files/GuardedPropertiesFile.h"
#include "core/KnownSettings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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
    // (see GuardedPropertiesFile). The file is read once, and its values are
    // taken from those bytes:
    // - anything at the path that is not read (see SettingsFileGuard: another
    //   form, a link that leads nowhere, a file over a cap or that does not
    //   parse) is first kept aside and the set starts empty;
    // - a value that is not kept is dropped alone: the file is kept beside as
    //   it was and rewritten without it.
    // Where a file cannot be kept aside, nothing is ever saved over it: one
    // the guard refuses gives nothing at all, any other an object that never
    // saves.
    static std::unique_ptr<GuardedPropertiesFile> openPropertiesFile (const juce::PropertiesFile::Options& options,
                                                                       const KnownSettings& known);
    static juce::PropertiesFile::Options getOptions();

    // The keys the plug-in reads from its file, and what their readers take.
    static KnownSettings knownSettings();

   #if VONTA_TEST_HOOKS
    // Makes keeping a file aside fail, as in a folder that cannot be written
    // (which root can write all the same).
    static void setKeepingAsideFailsForTests (bool fails);

    // Runs the action on the path of every settings file opened, right after
    // its one read and before anything is decided on it, as another program
    // that changes the path at that moment would; none to stop.
    static void setAfterTheReadForTests (std::function<void (const juce::File&)> action);
   #endif

private:
   #if VONTA_TEST_HOOKS
    static void afterTheReadForTests (const juce::File& file);
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
