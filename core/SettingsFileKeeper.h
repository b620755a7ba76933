#pragma once

#include <juce_core/juce_core.h>

// Keeps a settings file that is not (or not wholly) read beside the file, as
// "<name>.unreadable", so that whatever the user had is never lost to a save.
class SettingsFileKeeper
{
public:
    // Moves the file (or whatever stands at its path) aside; false when it
    // stays where it is.
    static bool moveAside (const juce::File& file);

    // Leaves the file where it is and keeps a copy of it aside.
    static bool copyAside (const juce::File& file);

   #if VONTA_TEST_HOOKS
    // Makes keeping a file aside fail, as in a folder that cannot be written
    // (which root can write all the same). A program started by a test is
    // told so by VONTA_TEST_KEEPING_ASIDE_FAILS=1 in its environment.
    static void setFailsForTests (bool fails);
   #endif

private:
    SettingsFileKeeper() = delete;
};
