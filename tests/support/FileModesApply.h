#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>

namespace testing_support
{
// For as long as it lives, the calling thread is refused whatever a file's
// mode refuses it, as a user without privileges is: root's power to read,
// write and search past the mode bits is set aside, and taken back at the
// end. Setting a power aside needs no privilege; where the thread has none
// (a normal user, a container without them) nothing changes. Threads started
// meanwhile keep what this thread had when they started.
class FileModesApply
{
public:
    FileModesApply();
    ~FileModesApply();

    // Whether this thread, now, can open the file for reading.
    static bool canRead (const juce::File& file);

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3] {};
    bool lowered = false;

    JUCE_DECLARE_NON_COPYABLE (FileModesApply)
};
} // namespace testing_support
