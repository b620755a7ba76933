#include "core/files/RegularFileReader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Outcome = RegularFileReader::Outcome;

// A path whose look found nothing may still hold a symbolic link, one that
// leads nowhere or round in a loop: that is something the user made, not
// an empty place.
Outcome outcomeOfFailedLook (const char* path, int error)
{
    if (error != ENOENT && error != ENOTDIR && error != ELOOP)
        return Outcome::unopenable;

    struct stat link;

    if (::lstat (path, &link) == 0 && S_ISLNK (link.st_mode))
        return Outcome::brokenLink;

    return error == ELOOP ? Outcome::unopenable : Outcome::missing;
}

class Descriptor
{
public:
    explicit Descriptor (int fdToOwn) : fd (fdToOwn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int get() const noexcept { return fd; }

private:
    int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};
} // namespace

bool RegularFileReader::isRegularFile (const juce::File& file)
{
    struct stat info;
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFileReader::Result RegularFileReader::read (const juce::File& file, size_t maximumBytes)
{
    Result result;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return result;

    // Whatever the path shows now is not opened unless it is a regular file;
    // the open itself cannot block, and what it gave is looked at again.
    struct stat info;

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        const auto error = errno;
        result.outcome = outcomeOfFailedLook (path.toRawUTF8(), error);
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        return result;
    }

    int fd;

    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        const auto error = errno;
        result.outcome = outcomeOfFailedLook (path.toRawUTF8(), error);
        return result;
    }

    const Descriptor descriptor (fd);

    if (::fstat (fd, &info) != 0)
    {
        result.outcome = Outcome::unopenable;
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        return result;
    }

    if (info.st_size < 0 || static_cast<unsigned long long> (info.st_size) > maximumBytes)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    // The size is only where reading starts: a file that grows meanwhile is
    // read one byte past the cap, and no further, to tell.
    char buffer[16384];

    for (;;)
    {
        const auto room = maximumBytes + 1 - result.bytes.getSize();
        const auto numRead = ::read (fd, buffer, juce::jmin (sizeof (buffer), room));

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead < 0)
        {
            result.outcome = Outcome::unopenable;
            result.bytes.reset();
            return result;
        }

        if (numRead == 0)
            break;

        result.bytes.append (buffer, static_cast<size_t> (numRead));

        if (result.bytes.getSize() > maximumBytes)
        {
            result.outcome = Outcome::tooLarge;
            result.bytes.reset();
            return result;
        }
    }

    result.outcome = Outcome::read;
    return result;
}
