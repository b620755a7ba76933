#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

#if VONTA_TEST_HOOKS
 #include <functional>
#endif

// The one way the program writes a file: whole or not at all. The bytes go to
// a new file beside the target, every byte count is checked, the data is on
// the disk before that file is renamed over the target, and on any failure
// the new file is removed. A disk that fills up, a file-size limit or an
// interrupted call therefore leaves the earlier file exactly as it was,
// rather than a cut copy in its place that counts as written.
//
// What the user made of the file stays as it was. A symbolic link at the
// path is followed to the file it leads to, which is written (beside itself,
// so the rename stays on its own file system), and the link is left alone.
// The new file takes the earlier one's permission bits; a file that is new
// gets 0644 less the umask. A link that leads nowhere, a link loop, and
// anything but a regular file at the path or at the link's end are not
// written over: a link that leads nowhere says where the file would be, not
// that the file should be made there (a folder of dotfiles not yet mounted, a
// name left by a removed package), and only the user can tell which. A file
// with more than one name (a hard link) cannot keep them: no rename gives an
// existing file new contents whole, so the path gets the new file and the
// other names keep the earlier one.
//
// A writer killed before its rename (a logout that gives up on the program)
// would leave its new file beside the target for good. Each writer holds an
// flock on its new file from before it writes a byte until the file has its
// name, and every write first removes the files of that target's name
// pattern, beside the target, whose lock it can take: their writer is gone.
// A writer that is alive holds its lock, so its file stays; where the file
// system has no locks, taking one fails and nothing is removed. Files that
// earlier versions of the program left, under the same names, go the same
// way (an earlier version that is writing at that very moment holds no lock:
// its save fails and says so, and nothing else changes). An unnamed file
// (O_TMPFILE) was not chosen: not every file system has one (NFS has none),
// and it needs a name all the same for the rename, so a clean-up is needed
// either way.
class WholeFileWriter
{
public:
    // True once the target holds exactly these bytes.
    static bool write (const juce::File& target, const void* data, size_t numBytes);
    static bool write (const juce::File& target, const juce::MemoryBlock& data);

    // A new file beside a path, under a name of its own, holding exactly
    // some bytes on the disk, for a caller that gives the file its name
    // itself. The file is this writer's until the object goes: give it its
    // name (or remove it) before then.
    class Beside
    {
    public:
        Beside() = default;
        Beside (Beside&& other) noexcept;
        Beside& operator= (Beside&& other) noexcept;
        ~Beside();

        bool wasWritten() const noexcept { return file != juce::File(); }
        const juce::File& getFile() const noexcept { return file; }

    private:
        friend class WholeFileWriter;
        Beside (juce::File written, int heldDescriptor) noexcept;

        juce::File file;
        int held = -1;

        JUCE_DECLARE_NON_COPYABLE (Beside)
    };

    // The first half of a write, beside the path given (a link there is not
    // followed), with the permission bits of the file the path leads to; one
    // not written when that fails.
    static Beside writeBeside (const juce::File& target, const void* data, size_t numBytes);

    // What the name of the file written beside the target adds to the
    // target's name without its extension: "temp", eight hex digits and "_"
    // before it, ".tmp" after. It never ends in the target's extension, so
    // nothing that lists such files sees it mid-write.
    static constexpr int temporaryNameExtraBytes = 4 + 8 + 1 + 4;

   #if VONTA_TEST_HOOKS
    // Runs in every write once the new file beside the target holds every
    // byte on the disk, before it is given its name; empty for none.
    static void setWrittenHookForTests (std::function<void (const juce::File& temporary)> hook);
   #endif

private:
    WholeFileWriter() = delete;
};
