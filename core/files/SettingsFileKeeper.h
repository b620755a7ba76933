#pragma once

#include <juce_core/juce_core.h>

#if VONTA_TEST_HOOKS
 #include <functional>
#endif

// Keeps a settings file that is not (or not wholly) read beside the file, as
// "<name>.unreadable" (or a numbered name when that is taken), so that
// whatever the user had is never lost to a save.
//
// Several programs, and several threads of one host, may open the same file
// at once, so a name beside the file is only ever taken whole and never
// reused: nothing already there is deleted, truncated or added to. Nothing
// but a regular file is ever opened.
class SettingsFileKeeper
{
public:
    // Moves whatever stands at the path aside, by renaming it and nothing
    // else. True when it no longer stands at the path afterwards (also when
    // something else moved it first); false when it stays where it is.
    static bool moveAside (const juce::File& file);

    // Leaves the file where it is and keeps a copy of it as it stands now.
    // True when its bytes are kept beside it (a copy already there that holds
    // exactly them counts) or when nothing is at the path to lose; false for
    // anything that is not a regular file, or when no copy could be made.
    static bool copyAside (const juce::File& file);

    // The same with the bytes given: those the file held when it was read.
    static bool copyAside (const juce::File& file, const juce::MemoryBlock& bytes);

   #if VONTA_TEST_HOOKS
    // Makes keeping a file aside fail, as in a folder that cannot be written
    // (which root can write all the same). A program started by a test is
    // told so by VONTA_TEST_KEEPING_ASIDE_FAILS=1 in its environment.
    static void setFailsForTests (bool fails);

    // Moves files aside as on a file system whose rename cannot refuse to
    // replace (NFS, say), and runs `between` once the file has its second
    // name, before the path is cleared.
    static void setNoReplaceRefusedForTests (bool refused, std::function<void()> between = {});
   #endif

private:
    SettingsFileKeeper() = delete;
};
