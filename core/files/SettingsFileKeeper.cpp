#include "core/files/SettingsFileKeeper.h"

#include "core/files/RegularFileReader.h"
#include "core/files/WholeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
#if VONTA_TEST_HOOKS
std::atomic<bool>& failsForTests()
{
    static std::atomic<bool> fails { [] {
        const auto* told = std::getenv ("VONTA_TEST_KEEPING_ASIDE_FAILS");
        return told != nullptr && std::strcmp (told, "1") == 0;
    }() };
    return fails;
}

struct NoReplaceRefusedForTests
{
    std::atomic<bool> refused { false };
    std::function<void()> between;
};

NoReplaceRefusedForTests& noReplaceForTests()
{
    static NoReplaceRefusedForTests forTests;
    return forTests;
}

bool keepingAsideFails() { return failsForTests(); }
#else
constexpr bool keepingAsideFails() { return false; }
#endif

// Far more than any folder of settings will ever hold; a bound all the same,
// so a folder full of such names ends the search.
constexpr int mostNamesTried = 1000;

// A copy is made of a file that may have grown past the settings caps since
// it was read, so it is not held to them; only to what a file that is still a
// settings file could be.
constexpr size_t largestFileCopied = 16 * 1024 * 1024;

// "<name>.unreadable", then the names JUCE's getNonexistentSibling gives
// after it ("<name>2.unreadable", ...), so copies kept by earlier versions
// and by this one sit in one sequence.
juce::File asideName (const juce::File& file, int index)
{
    const auto name = file.getFileName();

    if (index == 0)
        return file.getSiblingFile (name + ".unreadable");

    const auto separator = juce::CharacterFunctions::isDigit (name.getLastCharacter()) ? "_" : "";
    return file.getSiblingFile (name + separator + juce::String (index + 1) + ".unreadable");
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// What renameWithoutReplacing gives where the file system cannot refuse to
// replace in a rename (NFS, say).
constexpr int noReplaceRefused = -1;

// Gives the thing at "from" the name "to" in one step, never over anything
// already called "to" (then the error is EEXIST). Returns 0, the error, or
// noReplaceRefused.
int renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
   #if VONTA_TEST_HOOKS
    if (noReplaceForTests().refused)
        return noReplaceRefused;
   #endif

   #if defined(__linux__)
    if (::renameat2 (AT_FDCWD, pathOf (from), AT_FDCWD, pathOf (to), RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
   #endif

    return noReplaceRefused;
}

// The same for a file of this opener's own, which nothing else moves: where
// the rename cannot refuse, a second hard link followed by removing the first
// name does the same. Returns 0 or the error.
int renameOwnWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (const auto error = renameWithoutReplacing (from, to); error != noReplaceRefused)
        return error;

    if (::linkat (AT_FDCWD, pathOf (from), AT_FDCWD, pathOf (to), 0) != 0)
        return errno;

    if (::unlink (pathOf (from)) == 0)
        return 0;

    const auto error = errno;
    ::unlink (pathOf (to));
    return error;
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A first free name beside the file, made as an empty file of this opener's
// own, so that a rename onto it replaces nothing but that. Returns 0 or the
// error.
int claimAsideName (const juce::File& file, juce::File& claimed)
{
    for (int index = 0; index < mostNamesTried; ++index)
    {
        claimed = asideName (file, index);
        const auto fd = ::open (pathOf (claimed), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd >= 0)
            return ::close (fd) == 0 ? 0 : (::unlink (pathOf (claimed)), EIO);

        if (errno != EEXIST)
            return errno;
    }

    return EEXIST;
}

// Where no rename refuses to replace, the file at the path gets the name
// beside it as a second hard link. Removing the path then by its name could
// remove a file that another opener saved over it meanwhile; so whatever
// stands at the path is renamed, in one step, to a name of this opener's own,
// and goes from there only when it is the very file that was linked. A file
// saved in between goes back to the path, unless a newer one stands there
// already, and then it stays beside as a copy: nothing but the file that was
// set aside is ever removed. Returns 0 or the error.
int moveAsideByLink (const juce::File& file, const juce::File& to)
{
    if (::linkat (AT_FDCWD, pathOf (file), AT_FDCWD, pathOf (to), 0) != 0)
        return errno;

    struct stat linked, moved;
    auto error = ::lstat (pathOf (to), &linked) == 0 ? 0 : errno;

   #if VONTA_TEST_HOOKS
    if (const auto& between = noReplaceForTests().between)
        between();
   #endif

    juce::File own;

    if (error == 0)
        error = claimAsideName (file, own);

    if (error == 0 && ::rename (pathOf (file), pathOf (own)) != 0)
    {
        error = errno;
        ::unlink (pathOf (own));
    }

    if (error != 0)
    {
        // Nothing moved: the path is as it was, or another opener moved the
        // file aside first and keeps it.
        ::unlink (pathOf (to));
        return error;
    }

    if (::lstat (pathOf (own), &moved) == 0
        && (sameFile (moved, linked) || ::linkat (AT_FDCWD, pathOf (own), AT_FDCWD, pathOf (file), 0) == 0))
        ::unlink (pathOf (own));

    return 0;
}

bool somethingIsAt (const juce::File& file)
{
    struct stat info;
    return ::lstat (pathOf (file), &info) == 0 || errno != ENOENT;
}

bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto kept = RegularFileReader::read (file, bytes.getSize());
    return kept.wasRead() && kept.holds (bytes);
}

} // namespace

#if VONTA_TEST_HOOKS
void SettingsFileKeeper::setFailsForTests (bool fails)
{
    failsForTests() = fails;
}

void SettingsFileKeeper::setNoReplaceRefusedForTests (bool refused, std::function<void()> between)
{
    noReplaceForTests().between = std::move (between);
    noReplaceForTests().refused = refused;
}
#endif

bool SettingsFileKeeper::moveAside (const juce::File& file)
{
    if (keepingAsideFails())
        return false;

    for (int index = 0; index < mostNamesTried; ++index)
    {
        const auto aside = asideName (file, index);
        auto error = renameWithoutReplacing (file, aside);

        if (error == noReplaceRefused)
            error = moveAsideByLink (file, aside);

        if (error == 0)
            return true;

        if (error == EEXIST)
            continue;

        // Another opener may have moved it first.
        return error == ENOENT && ! somethingIsAt (file);
    }

    return false;
}

bool SettingsFileKeeper::copyAside (const juce::File& file)
{
    if (keepingAsideFails())
        return false;

    const auto current = RegularFileReader::read (file, largestFileCopied);

    if (current.outcome == RegularFileReader::Outcome::missing)
        return true;

    return current.wasRead() && copyAside (file, current.bytes);
}

bool SettingsFileKeeper::copyAside (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (keepingAsideFails())
        return false;

    // Any number of openers may keep the same bytes at once: each copy is
    // written whole under a name of its own and then given the first free
    // name in one step, and whoever finds the bytes already kept under a name
    // it passes keeps no second copy.
    const auto written = WholeFileWriter::writeBeside (file, bytes.getData(), bytes.getSize());
    const auto& hidden = written.getFile();

    if (! written.wasWritten())
        return false;

    auto kept = false;

    for (int index = 0; index < mostNamesTried && ! kept; ++index)
    {
        const auto aside = asideName (file, index);

        const auto error = renameOwnWithoutReplacing (hidden, aside);

        if (error == 0)
            return true;

        if (error != EEXIST)
            break;

        kept = holdsExactly (aside, bytes);
    }

    hidden.deleteFile();
    return kept;
}
