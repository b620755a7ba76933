#pragma once

#include "core/KnownSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// JUCE's standalone program keeps a settings file of its own beside the
// plug-in's (audio device, window position, the plug-in's state, the last
// state file chosen) and reads it before the plug-in exists: the file as it
// opens it, its values as it starts, and every value whenever it saves. The
// program therefore opens that file through the settings store's guarded path
// and hands JUCE the result, rather than let JUCE open it (see
// StandaloneApplication).
class StandaloneAppSettings
{
public:
    // The options with which JUCE's standalone program opens that file.
    static juce::PropertiesFile::Options getOptions();

    // The keys JUCE's standalone window reads, and what each of its readers
    // can take.
    static KnownSettings knownSettings();

    // The file as the settings store opens it: one not worth reading is kept
    // aside, a value its reader could not take is dropped alone, and the set
    // keeps only what reads back. When it cannot be opened so (a refused file
    // that cannot be moved), an empty set that is never saved, so that the
    // program starts from defaults and the file stays as it is. Never nothing.
    static std::unique_ptr<juce::PropertiesFile> open();

private:
    StandaloneAppSettings() = delete;
};
