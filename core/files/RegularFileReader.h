#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>

// Reads the program's own files: settings, presets and the copies kept of
// them. Anything at such a path that is not a regular file (after following
// links) is refused without being read: a named pipe would block its reader
// until some writer came, and a device could feed it without end. The file is
// opened so that it cannot block whatever it turns out to be, and what was
// opened is checked, so a path changed between any look and the open is
// refused as well.
class RegularFileReader
{
public:
    enum class Outcome
    {
        read,       // the whole file is in bytes
        missing,    // nothing at the path
        brokenLink, // a symbolic link that leads nowhere, or round in a loop
        notRegular, // a folder, pipe, device or socket
        tooLarge,   // more than the cap asked for
        unopenable  // there, but this user may not read it (or reading failed)
    };

    struct Result
    {
        Outcome outcome = Outcome::missing;
        juce::MemoryBlock bytes;

        bool wasRead() const noexcept { return outcome == Outcome::read; }

        // JUCE's own comparison hands an empty block's null data to memcmp.
        bool holds (const juce::MemoryBlock& other) const noexcept
        {
            return bytes.getSize() == other.getSize()
                && (other.getSize() == 0 || std::memcmp (bytes.getData(), other.getData(), other.getSize()) == 0);
        }
    };

    // The whole file, when it is a regular file of at most maximumBytes.
    static Result read (const juce::File& file, size_t maximumBytes);

    // Whether a regular file stands at the path, looked at without opening it.
    static bool isRegularFile (const juce::File& file);

private:
    RegularFileReader() = delete;
};
