#pragma once

#include <juce_data_structures/juce_data_structures.h>

// JUCE's standalone program keeps a settings file of its own beside the
// plug-in's (audio device, window position, the plug-in's state, the last
// state file chosen) and opens it before the plug-in exists: JUCE parses the
// file as it opens it, its audio device value when it starts the device, and
// every value whenever it saves. The program's entry therefore looks at that
// file first and keeps it aside, as the settings store does its own, when the
// XML guard refuses its text or any of its values.
class StandaloneAppSettings
{
public:
    // The options with which JUCE's standalone program opens that file.
    static juce::PropertiesFile::Options getOptions();

    // Keeps the file aside (beside it, with ".unreadable" added to its name)
    // when the guard refuses it; a missing or acceptable file is left alone.
    static void setAsideRefusedFile();

private:
    StandaloneAppSettings() = delete;
};
