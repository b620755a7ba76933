#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The one way the program writes a file: whole or not at all. The bytes go to
// a new file beside the target, every byte count is checked, the data is on
// the disk before that file is renamed over the target, and on any failure
// the new file is removed. A disk that fills up, a file-size limit or an
// interrupted call therefore leaves the earlier file exactly as it was,
// rather than a cut copy in its place that counts as written.
class WholeFileWriter
{
public:
    // True once the target holds exactly these bytes.
    static bool write (const juce::File& target, const void* data, size_t numBytes);
    static bool write (const juce::File& target, const juce::MemoryBlock& data);

    // The first half of a write, for a caller that gives the file its name
    // itself: a new file beside the target, under a name of its own, holding
    // exactly these bytes on the disk. None when that fails.
    static juce::File writeBeside (const juce::File& target, const void* data, size_t numBytes);

    // What the name of the file written beside the target adds to the
    // target's name without its extension: "temp", eight hex digits and "_"
    // before it, ".tmp" after. It never ends in the target's extension, so
    // nothing that lists such files sees it mid-write.
    static constexpr int temporaryNameExtraBytes = 4 + 8 + 1 + 4;

private:
    WholeFileWriter() = delete;
};
