#pragma once

#include "core/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

// A plug-in state kept in a file of the user's choosing, as the Standalone
// program's options menu saves and loads it. The file is written whole or
// not at all, and only a regular file no larger than any state the plug-in
// reads is read: a named pipe would block the message thread in its open, a
// device could feed it without end.
class StateFile
{
public:
    // The longest state text the plug-in reads, in JUCE's wrapping of it: a
    // magic number and the text's length before it, a closing zero after.
    static constexpr size_t maximumBytes = 8 + static_cast<size_t> (maximumStateTextBytes) + 1;

    // True once the file holds the processor's state; otherwise whatever
    // stood at the path is as it was.
    static bool save (juce::AudioProcessor& processor, const juce::File& file);

    // True when the file was read, and only then is the processor given its
    // bytes (which it may still find no state of, as a host's blob).
    static bool load (juce::AudioProcessor& processor, const juce::File& file);

private:
    StateFile() = delete;
};
