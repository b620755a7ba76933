#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// Takes the write bits off a folder for as long as it lives. Root writes there
// all the same, so where the folder turns out writable the settings store is
// made to fail keeping files aside, as it would in such a folder; either way
// the store's path for a folder it cannot change is what runs.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folder);
    ~ReadOnlyFolder();

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFolder)
};
} // namespace testing_support
