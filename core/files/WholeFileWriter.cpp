#include "core/files/WholeFileWriter.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace
{
#if VONTA_TEST_HOOKS
std::function<void (const juce::File&)>& writtenHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}
#endif

constexpr mode_t permissionBits = 0777;

// Where a write goes: the path of the file to replace, and the permission
// bits of the file there now (none when there is none yet).
struct Destination
{
    std::string path;
    std::optional<mode_t> bits;
};

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// The target's own name is taken as JUCE takes it, so that names written by
// earlier versions are the same names.
std::string stemOf (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str())).getFileNameWithoutExtension().toStdString();
}

std::optional<Destination> destinationOf (const juce::File& target)
{
    const auto path = target.getFullPathName().toStdString();
    struct stat info;

    if (::lstat (path.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            return Destination { path, std::nullopt };

        return std::nullopt;
    }

    if (S_ISREG (info.st_mode))
        return Destination { path, info.st_mode & permissionBits };

    if (! S_ISLNK (info.st_mode))
        return std::nullopt;

    // Each link's target is taken from the folder that link is in, however
    // many links there are and whatever ".." they hold; the kernel bounds the
    // walk (a loop ends in ELOOP), and a link that leads nowhere ends it too.
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.c_str(), nullptr), &std::free);

    if (resolved == nullptr || ::lstat (resolved.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    return Destination { resolved.get(), info.st_mode & permissionBits };
}

// "temp", eight hex digits, "_", the target's name without its extension and
// ".tmp": the names of every file a writer leaves beside that target.
bool isTemporaryNameOf (const char* name, const std::string& stem)
{
    const std::string entry (name);
    const auto suffix = "_" + stem + ".tmp";

    if (entry.size() != 4 + 8 + suffix.size() || entry.compare (0, 4, "temp") != 0
        || entry.compare (12, std::string::npos, suffix) != 0)
        return false;

    return std::all_of (entry.begin() + 4, entry.begin() + 12, [] (char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what killed writers left beside this target. A file goes only
// while this writer holds its lock and the name still leads to it: its own
// writer would have held that lock from before it wrote a byte until after
// its rename, so it is gone (see holdsAsItsOwn). Nothing but a regular file
// is opened.
void removeWhatDeadWritersLeft (const std::string& folder, const std::string& stem)
{
    auto* listing = ::opendir (folder.c_str());

    if (listing == nullptr)
        return;

    const auto folderFd = ::dirfd (listing);

    while (const auto* entry = ::readdir (listing))
    {
        if (! isTemporaryNameOf (entry->d_name, stem))
            continue;

        struct stat named, opened;

        if (::fstatat (folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode))
            continue;

        const auto fd = ::openat (folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            continue;

        if (::fstat (fd, &opened) == 0 && sameFile (named, opened)
            && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat (folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (named, opened))
            ::unlinkat (folderFd, entry->d_name, 0);

        ::close (fd);
    }

    ::closedir (listing);
}

// Takes the new file's lock, and checks that the file still has its name: a
// clean-up may have taken the lock between the create and this, and then
// removes (or has removed) the name. Where the file system has no locks, no
// clean-up can take one either, so the file is safe without.
bool holdsAsItsOwn (int fd, const std::string& path)
{
    int locked;

    do
        locked = ::flock (fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
        return errno != EWOULDBLOCK;

    struct stat opened, named;
    return ::fstat (fd, &opened) == 0 && ::lstat (path.c_str(), &named) == 0 && sameFile (opened, named);
}

// Built from the folder's path rather than with getChildFile, which reads a
// leading "~" as a home folder and would put the file, for an instant, in
// someone else's.
std::string temporaryPathIn (const std::string& folder, const std::string& stem)
{
    // Hosts write from threads of their own, and JUCE's shared random source
    // is not safe to share between them. Names taken in this process differ
    // by the count; against other processes, the exclusive create decides.
    static std::atomic<std::uint32_t> next { std::random_device{}() };
    const auto number = next.fetch_add (0x9e3779b9u, std::memory_order_relaxed);
    const auto digits = juce::String::toHexString (static_cast<int> (number)).paddedLeft ('0', 8);
    return (folder == "/" ? std::string() : folder) + "/temp" + digits.toStdString() + "_" + stem + ".tmp";
}

// The new file starts readable by its writer alone when it will take an
// earlier file's bits, so nothing meant for fewer eyes is ever open to more.
int createTemporary (const std::string& folder, const std::string& stem, std::optional<mode_t> bits, std::string& path)
{
    // O_EXCL: never a file that something else made or is writing.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        path = temporaryPathIn (folder, stem);
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits ? 0600 : 0644);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return -1;
        }

        if (holdsAsItsOwn (fd, path))
            return fd;

        // The clean-up that took it removes the name.
        ::close (fd);
    }

    return -1;
}

// A file system without modes (FAT, say) gives every file the same bits,
// and refuses to change them; the new file has the earlier one's all the same.
bool takeBits (int fd, mode_t bits)
{
    if (::fchmod (fd, bits) == 0)
        return true;

    struct stat info;
    return ::fstat (fd, &info) == 0 && (info.st_mode & permissionBits) == bits;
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
void syncFolder (const std::string& folder)
{
    const auto fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// A new file, whole, beside the destination, still held by its writer.
struct Written
{
    std::string path;
    int held = -1;
};

// The lock stays with a second descriptor once the one written through is
// closed (and its close checked), until the file has its name.
std::optional<Written> writeBesideDestination (const Destination& destination, const void* data, size_t numBytes)
{
    if (data == nullptr && numBytes > 0)
        return std::nullopt;

    const auto folder = folderOf (destination.path);
    const auto stem = stemOf (destination.path);
    removeWhatDeadWritersLeft (folder, stem);

    Written written;
    const auto fd = createTemporary (folder, stem, destination.bits, written.path);

    if (fd < 0)
        return std::nullopt;

    written.held = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);

    auto ok = written.held >= 0
           && (! destination.bits || takeBits (fd, *destination.bits))
           && writeAll (fd, static_cast<const char*> (data), numBytes)
           && syncToDisk (fd);

    // A failed close can mean data that never reached the disk.
    ok = (::close (fd) == 0) && ok;

    if (! ok)
    {
        ::unlink (written.path.c_str());

        if (written.held >= 0)
            ::close (written.held);

        return std::nullopt;
    }

   #if VONTA_TEST_HOOKS
    if (const auto& hook = writtenHook())
        hook (juce::File (juce::String::fromUTF8 (written.path.c_str())));
   #endif

    return written;
}
} // namespace

WholeFileWriter::Beside::Beside (juce::File written, int heldDescriptor) noexcept
    : file (std::move (written)), held (heldDescriptor)
{
}

WholeFileWriter::Beside::Beside (Beside&& other) noexcept
    : file (std::exchange (other.file, juce::File())), held (std::exchange (other.held, -1))
{
}

WholeFileWriter::Beside& WholeFileWriter::Beside::operator= (Beside&& other) noexcept
{
    if (this != &other)
    {
        if (held >= 0)
            ::close (held);

        file = std::exchange (other.file, juce::File());
        held = std::exchange (other.held, -1);
    }

    return *this;
}

WholeFileWriter::Beside::~Beside()
{
    if (held >= 0)
        ::close (held);
}

WholeFileWriter::Beside WholeFileWriter::writeBeside (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty())
        return {};

    Destination destination { target.getFullPathName().toStdString(), std::nullopt };
    struct stat info;

    if (::stat (destination.path.c_str(), &info) == 0 && S_ISREG (info.st_mode))
        destination.bits = info.st_mode & permissionBits;

    const auto written = writeBesideDestination (destination, data, numBytes);

    if (! written)
        return {};

    return { juce::File (juce::String::fromUTF8 (written->path.c_str())), written->held };
}

bool WholeFileWriter::write (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty())
        return false;

    const auto destination = destinationOf (target);

    if (! destination)
        return false;

    const auto written = writeBesideDestination (*destination, data, numBytes);

    if (! written)
        return false;

    const auto renamed = ::rename (written->path.c_str(), destination->path.c_str()) == 0;

    if (! renamed)
        ::unlink (written->path.c_str());

    // Held until the file has its name, or none.
    ::close (written->held);

    if (renamed)
        syncFolder (folderOf (destination->path));

    return renamed;
}

bool WholeFileWriter::write (const juce::File& target, const juce::MemoryBlock& data)
{
    return write (target, data.getData(), data.getSize());
}

#if VONTA_TEST_HOOKS
void WholeFileWriter::setWrittenHookForTests (std::function<void (const juce::File& temporary)> hook)
{
    writtenHook() = std::move (hook);
}
#endif
