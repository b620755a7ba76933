/*
 * Sets aside the calling thread's power to bypass file modes for the object's lifetime. capget
 * saves all capability sets, and capset applies a copy with only the two override bits cleared
 * from the effective set. The destructor writes the saved sets back only if that capset succeeded.
 */
#include "support/FileModesApply.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support
{
FileModesApply::FileModesApply()
{
    header.version = _LINUX_CAPABILITY_VERSION_3;
    // A pid of 0 makes capget and capset act on the calling thread.
    header.pid = 0;

    // If reading fails, lowered stays false, so nothing is changed or restored.
    if (::syscall (SYS_capget, &header, saved) != 0)
        return;

    __user_cap_data_struct without[_LINUX_CAPABILITY_U32S_3] {};

    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
        without[i] = saved[i];

    without[CAP_TO_INDEX (CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK (CAP_DAC_OVERRIDE);
    without[CAP_TO_INDEX (CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK (CAP_DAC_READ_SEARCH);
    lowered = ::syscall (SYS_capset, &header, without) == 0;
}

FileModesApply::~FileModesApply()
{
    if (lowered)
        ::syscall (SYS_capset, &header, saved);
}

bool FileModesApply::canRead (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}
} // namespace testing_support
