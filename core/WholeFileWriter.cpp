#include "core/WholeFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <cstdio>
#include <limits>

namespace
{
// Built from the folder's path rather than with getChildFile, which reads a
// leading "~" as a home folder and would put the file, for an instant, in
// someone else's.
juce::String temporaryPathFor (const juce::File& target)
{
    // Hosts write from threads of their own, and JUCE's shared random source
    // is not safe to share between them. Names taken in this process differ
    // by the count; against other processes, the exclusive create decides.
    static std::atomic<std::uint32_t> next { std::random_device{}() };
    const auto number = next.fetch_add (0x9e3779b9u, std::memory_order_relaxed);
    const auto digits = juce::String::toHexString (static_cast<int> (number)).paddedLeft ('0', 8);
    return juce::File::addTrailingSeparator (target.getParentDirectory().getFullPathName())
         + "temp" + digits + "_" + target.getFileNameWithoutExtension() + ".tmp";
}

int createTemporaryFor (const juce::File& target, juce::String& path)
{
    // O_EXCL: never a file that something else made or is writing.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        path = temporaryPathFor (target);
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

bool writeAll (int fd, const char* data, size_t numBytes)
{
    // A write may take fewer bytes than it was given (a full disk, a file-size
    // limit, a signal); only an error or no progress at all ends it.
    constexpr size_t largestWrite = std::numeric_limits<int>::max();

    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, std::min (numBytes, largestWrite));

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (written == 0)
            return false;

        data += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

bool syncToDisk (int fd)
{
   #ifdef F_FULLFSYNC
    // fsync on macOS leaves the data in the drive's cache.
    if (::fcntl (fd, F_FULLFSYNC) == 0)
        return true;
   #endif

    for (;;)
    {
        if (::fsync (fd) == 0)
            return true;

        if (errno != EINTR)
            return false;
    }
}

// The rename itself reaches the disk with its folder. Not every file system
// lets a folder be synced; the file is whole either way.
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::File WholeFileWriter::writeBeside (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return {};

    juce::String temporary;
    const auto fd = createTemporaryFor (target, temporary);

    if (fd < 0)
        return {};

    auto ok = writeAll (fd, static_cast<const char*> (data), numBytes) && syncToDisk (fd);

    // A failed close can mean data that never reached the disk.
    ok = (::close (fd) == 0) && ok;

    if (! ok)
    {
        ::unlink (temporary.toRawUTF8());
        return {};
    }

    return juce::File (temporary);
}

bool WholeFileWriter::write (const juce::File& target, const void* data, size_t numBytes)
{
    const auto written = writeBeside (target, data, numBytes);

    if (written == juce::File())
        return false;

    if (::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (written.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}

bool WholeFileWriter::write (const juce::File& target, const juce::MemoryBlock& data)
{
    return write (target, data.getData(), data.getSize());
}
