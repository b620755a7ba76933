#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The user's documents and desktop folders. On Linux JUCE finds them in
// ~/.config/user-dirs.dirs, which it reads whatever stands there: a named pipe
// would block the message thread, and a device would be read without end.
// This finds them as JUCE does, from that file read through RegularFileReader.
class UserFolders
{
public:
    // The file holds a line per folder, a few hundred bytes in all.
    static constexpr size_t maximumFileBytes = 64 * 1024;

    static juce::File documents();
    static juce::File desktop();

    // The folder that the text of a user-dirs.dirs file names under the key
    // (such as "XDG_DOCUMENTS_DIR"), when it is a folder; the fallback
    // otherwise. Lines are taken as JUCE takes them: any leading spaces, then
    // the key, then whatever follows the first "=", trimmed and unquoted, with
    // "$HOME" standing for the home folder.
    static juce::File parse (const juce::String& text, const juce::File& home, const juce::String& key,
                             const juce::File& fallback);

    // The file's bytes as JUCE takes a file's text: UTF-8, byte-order marks
    // honoured.
    static juce::String textOf (const juce::MemoryBlock& bytes);

private:
    UserFolders() = delete;
};
