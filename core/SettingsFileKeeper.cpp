#include "core/SettingsFileKeeper.h"

#include "core/RegularFileReader.h"
#include "core/WholeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Gives the thing at "from" the name "to" in one step, never over anything
// already called "to" (then the error is EEXIST). Where the file system
// cannot refuse to replace in a rename, a second hard link followed by
// removing the first name does the same; one that has neither fails.
// Returns 0 or the error.
int renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = pathOf (from);
    const auto* target = pathOf (to);

   #if defined(__linux__)
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
   #endif

    if (::linkat (AT_FDCWD, source, AT_FDCWD, target, 0) != 0)
        return errno;

    if (::unlink (source) == 0)
        return 0;

    const auto error = errno;
    ::unlink (target);
    return error;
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
#endif

bool SettingsFileKeeper::moveAside (const juce::File& file)
{
    if (keepingAsideFails())
        return false;

    for (int index = 0; index < mostNamesTried; ++index)
    {
        const auto error = renameWithoutReplacing (file, asideName (file, index));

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
    const auto hidden = WholeFileWriter::writeBeside (file, bytes.getData(), bytes.getSize());

    if (hidden == juce::File())
        return false;

    auto kept = false;

    for (int index = 0; index < mostNamesTried && ! kept; ++index)
    {
        const auto aside = asideName (file, index);

        const auto error = renameWithoutReplacing (hidden, aside);

        if (error == 0)
            return true;

        if (error != EEXIST)
            break;

        kept = holdsExactly (aside, bytes);
    }

    hidden.deleteFile();
    return kept;
}
