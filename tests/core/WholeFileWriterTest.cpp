/*
 * Tests WholeFileWriter, and the plug-in settings, standalone settings and preset stores that save
 * through it. Writes are made under ShortWrites, which is given a room in bytes (one page here),
 * so that saves larger than that room are cut. Each such case checks that the earlier file keeps
 * its bytes and that no new name appears beside it. Further tests check that a failed settings
 * save is made again at the next change or on close. They also check how a save treats links, hard
 * links, pipes and permission bits. Finally, a forked second writer that is killed or still alive
 * tests temporaries left beside the file.
 */
#include "core/Constants.h"
#include "core/files/GuardedPropertiesFile.h"
#include "core/PresetManager.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"
#include "core/files/WholeFileWriter.h"
#include "support/SettingsFileBytes.h"
#include "support/ShortWrites.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using settings_testing::bytesOf;
using settings_testing::namesIn;
using settings_testing::propertiesFile;
using testing_support::ShortWrites;
using testing_support::TemporaryHomeTest;

namespace
{
// Files are cut at one page, as on a disk with one page left.
constexpr rlim_t roomLeft = 4096;

// Larger than the room left, so that any file holding it is cut.
const juce::String largeValue = "/" + juce::String::repeatedString ("x", 5200);

// Fixture giving each test a temporary home, plus helpers to lay down files and build the states
// that saves are compared with.
class WholeFileWriterTest : public TemporaryHomeTest
{
protected:
    // Paths come from each store's own options, so the tests write exactly where the stores read.
    static juce::File pluginSettingsFile() { return SettingsManager::getOptions().getDefaultFile(); }
    static juce::File programSettingsFile() { return StandaloneAppSettings::getOptions().getDefaultFile(); }

    static void writeFile (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // What JUCE's own save writes for these values.
    std::string asJuceWrites (const juce::StringPairArray& values) const
    {
        // A scratch file in the temporary home, deleted once read so that it leaves nothing for
        // other checks.
        const auto file = home().getChildFile ("as JUCE writes it");
        {
            // The inner block ends the PropertiesFile's life before its bytes are read.
            juce::PropertiesFile properties (file, StandaloneAppSettings::getOptions());
            properties.getAllProperties().addArray (values);
            EXPECT_TRUE (properties.save());
        }
        const auto bytes = bytesOf (file);
        file.deleteFile();
        return bytes;
    }

    static juce::ValueTree presetTree (const juce::String& note)
    {
        // A minimal preset state. The note's length lets a case make the preset larger than the
        // room a write is given.
        juce::ValueTree tree ("PLUGINSTATE");
        tree.setProperty ("version", 1, nullptr);
        tree.setProperty ("note", note, nullptr);
        return tree;
    }
};

TEST_F (WholeFileWriterTest, AWriteCutShortLeavesTheEarlierFileAsItWasAndNothingBesideIt)
{
    // file gives the path, and writeEarlier puts the first version there. room is the limit for
    // the cut-short write, and writeCutShort performs the write that must fail.
    struct Case
    {
        const char* what;
        std::function<juce::File()> file;
        std::function<void (const juce::File&)> writeEarlier;
        rlim_t room;
        std::function<void (const juce::File&)> writeCutShort;
    };

    // Turns fixed bytes into a writeEarlier step. The bytes are captured by value, so each lambda
    // holds its own copy.
    const auto withBytes = [] (std::string bytes)
    {
        return [bytes] (const juce::File& file) { writeFile (file, bytes); };
    };

    const Case cases[] = {
        { "a file of the program's own",
          [this] { return home().getChildFile ("data").getChildFile ("file.bin"); },
          withBytes ("what was there"),
          roomLeft,
          [] (const juce::File& file)
          {
              // 10000 bytes is more than twice the 4096 bytes of room, so the write is cut.
              const std::string bytes (10000, 'b');
              EXPECT_FALSE (WholeFileWriter::write (file, bytes.data(), bytes.size()));
          } },
        // The plug-in starts with a file that has no installation identifier,
        // and writes one.
        { "the plug-in's settings file, as the plug-in starts",
          [] { return pluginSettingsFile(); },
          withBytes (propertiesFile ({ { constants::uiScaleSettingKey(), "1.5" }, { "other", largeValue } })),
          roomLeft,
          [] (const juce::File&) { const SettingsManager store; } },
        { "the standalone program's settings file, as the program closes",
          [] { return programSettingsFile(); },
          withBytes (propertiesFile ({ { "windowX", "100" }, { "lastStateFile", largeValue } })),
          roomLeft,
          [] (const juce::File&)
          {
              // The settings object is destroyed as the lambda ends, still inside the ShortWrites
              // block, so any save of the change is cut.
              auto settings = StandaloneAppSettings::open();
              settings->setValue ("windowX", 200);
          } },
        { "a preset saved over an earlier one",
          [] { return PresetManager().getPresetFile ("Kept", PresetManager::userKind); },
          [] (const juce::File&) { ASSERT_EQ (PresetManager().savePreset ("Kept", presetTree (juce::String::repeatedString ("e", 300)), PresetManager::userKind), ""); },
          // Less than either preset's length.
          100,
          [] (const juce::File& file)
          {
              // The failure comes back as text naming the file, and the earlier 300-character
              // preset must survive it.
              EXPECT_EQ (PresetManager().savePreset ("Kept", presetTree (juce::String::repeatedString ("l", 300)), PresetManager::userKind),
                         "Failed to write preset file: " + file.getFullPathName());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = c.file();
        // writeEarlier runs outside the ShortWrites block, so the earlier version is written
        // whole.
        c.writeEarlier (file);
        const auto earlier = bytesOf (file);
        // Names in the folder before the cut write; any temporary left behind would show up as an
        // extra name.
        const auto namesBefore = namesIn (file.getParentDirectory());
        // With an empty earlier file, a failed write that emptied the file would pass unnoticed.
        ASSERT_FALSE (earlier.empty());

        {
            const ShortWrites shortWrites (c.room);
            // If the limit did not take hold, the writes would not be cut and the case would prove
            // nothing.
            ASSERT_TRUE (shortWrites.isInPlace());
            c.writeCutShort (file);
        }

        EXPECT_EQ (bytesOf (file), earlier);
        EXPECT_EQ (namesIn (file.getParentDirectory()), namesBefore);
    }

    // And the plug-in goes on with what its file holds.
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
}

TEST_F (WholeFileWriterTest, ASettingsSaveThatFailedIsMadeAtTheNextChangeOrTheClose)
{
    struct Case
    {
        const char* what;
        // The step after the failed save: either a further change, or destroying the settings
        // through reset.
        std::function<void (std::unique_ptr<GuardedPropertiesFile>&)> once;
        juce::StringPairArray saved;
    };

    // What the file should hold once the first change is saved. largeValue keeps any such file
    // above the one-page room.
    juce::StringPairArray changedOnce;
    changedOnce.set ("lastStateFile", largeValue);
    changedOnce.set ("windowX", "200");

    auto changedTwice = changedOnce;
    changedTwice.set ("windowY", "300");

    const Case cases[] = {
        { "the next change", [] (std::unique_ptr<GuardedPropertiesFile>& settings) { settings->setValue ("windowY", 300); }, changedTwice },
        { "the close", [] (std::unique_ptr<GuardedPropertiesFile>& settings) { settings.reset(); }, changedOnce },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto earlier = propertiesFile ({ { "lastStateFile", largeValue }, { "windowX", "100" } });
        writeFile (programSettingsFile(), earlier);

        // Saved at each change.
        auto options = StandaloneAppSettings::getOptions();
        // With no delay, setValue saves at once, so the first save is made, and fails, inside the
        // ShortWrites block.
        options.millisecondsBeforeSaving = 0;
        // Built directly so that the changed options apply, with the list of known settings that
        // the standalone program uses.
        auto settings = std::make_unique<GuardedPropertiesFile> (options, StandaloneAppSettings::knownSettings());

        {
            const ShortWrites shortWrites (roomLeft);
            ASSERT_TRUE (shortWrites.isInPlace());
            settings->setValue ("windowX", 200);
        }

        EXPECT_EQ (bytesOf (programSettingsFile()), earlier);
        // The failed save leaves the store marked as unsaved, and that mark is what lets a later
        // save retry.
        EXPECT_TRUE (settings->needsToBeSaved());

        c.once (settings);
        // Matching JUCE's own output for the full set shows the retry wrote every held value,
        // including the one whose save failed.
        EXPECT_EQ (bytesOf (programSettingsFile()), asJuceWrites (c.saved));

        // After reset there is no object left to ask.
        if (settings != nullptr)
        {
            EXPECT_FALSE (settings->needsToBeSaved());
        }
    }
}
} // namespace

namespace
{
TEST_F (WholeFileWriterTest, APlugInSettingThatCouldNotBeWrittenIsHeldAndWrittenAtTheNextChangeOrTheClose)
{
    const auto scaleKey = constants::uiScaleSettingKey();

    struct Case
    {
        const char* what;
        std::function<void()> once;
    };

    const Case cases[] = {
        { "the next change", [] { SettingsManager::setValue ("other", "changed"); } },
        { "the close of a store", [] { const SettingsManager store; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Holds an installation identifier already, so the only change to be saved is the scale.
        const auto earlier = propertiesFile ({ { constants::instanceSettingKey(), "installation" },
                                               { scaleKey, "1.0" },
                                               { "other", largeValue } });
        writeFile (pluginSettingsFile(), earlier);

        {
            const ShortWrites shortWrites (roomLeft);
            ASSERT_TRUE (shortWrites.isInPlace());
            // This save is cut, because largeValue keeps the file above the room.
            SettingsManager::setValue (scaleKey, "1.5");
        }

        EXPECT_EQ (bytesOf (pluginSettingsFile()), earlier);
        // The store keeps the new value in memory although the file still holds 1.0.
        EXPECT_EQ (SettingsManager::getValue (scaleKey), "1.5");

        c.once();

        // Read as the file now stands, past anything the store holds.
        juce::PropertiesFile onDisk (pluginSettingsFile(), SettingsManager::getOptions());
        EXPECT_EQ (onDisk.getValue (scaleKey), "1.5");
        // The identifier must survive the retried save too.
        EXPECT_EQ (onDisk.getValue (constants::instanceSettingKey()), "installation");
    }
}
} // namespace

namespace
{
// Formats permission bits as four octal digits, as everythingBelow records them; for example, 0644
// gives "0644". The 8-byte buffer holds those digits and the NUL.
std::string octal (mode_t bits)
{
    char text[8] {};
    std::snprintf (text, sizeof (text), "%04o", static_cast<unsigned> (bits));
    return text;
}

// Everything below a folder, links not followed: what each entry is, and a
// regular file's permission bits and bytes.
std::map<std::string, std::string> everythingBelow (const juce::File& folder)
{
    std::map<std::string, std::string> entries;

    // Recursive, and links are not followed, so a link is recorded as a link rather than walked
    // into.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = file.getFullPathName();
        struct stat info;

        // lstat describes a link itself rather than its target. An entry that cannot be examined
        // is skipped.
        if (::lstat (path.toRawUTF8(), &info) != 0)
            continue;

        auto& entry = entries[file.getRelativePathFrom (folder).toStdString()];

        if (S_ISLNK (info.st_mode))
        {
            char target[4096] {};
            // readlink adds no NUL and returns -1 on failure. Taking the maximum with zero turns a
            // failure into an empty target.
            entry = "link to " + std::string (target, std::max<ssize_t> (0, ::readlink (path.toRawUTF8(), target, sizeof (target))));
        }
        else if (S_ISREG (info.st_mode))
            entry = "file " + octal (info.st_mode & 07777) + ": " + bytesOf (file);
        else
            entry = S_ISDIR (info.st_mode) ? "folder" : "something else";
    }

    return entries;
}

mode_t currentUmask()
{
    // The mask can only be read by setting it, so 022 is set and the old mask is put straight
    // back.
    const auto mask = ::umask (022);
    ::umask (mask);
    return mask;
}

TEST_F (WholeFileWriterTest, ASaveKeepsTheLinksAndPermissionsTheUserMade)
{
    // What the world holds before the save, below a folder of its own ("@"
    // in a link's target stands for that folder's path): a regular file
    // holding "earlier", a symbolic link, a hard link to another entry, a
    // folder or a named pipe.
    struct Entry
    {
        const char* path;
        char kind; // 'f', 'l', 'h', 'd', 'p'
        // For a symbolic link, the target text. For a hard link, the path of the earlier entry it
        // adds a name to.
        const char* to = "";
        // Applied only to regular files, through chmod after writing.
        mode_t bits = 0644;
    };

    struct Case
    {
        const char* what;
        std::vector<Entry> world;
        const char* written;   // the path saved to, through whatever stands there
        const char* changed;   // the file that takes the new bytes; none: the save is refused
        rlim_t room = 0;       // for a disk that is nearly full
    };

    const Case cases[] = {
        { "a link into a folder of dotfiles, by its absolute path",
          { { "dotfiles/v.settings", 'f' }, { "config/v.settings", 'l', "@/dotfiles/v.settings" } },
          "config/v.settings", "dotfiles/v.settings" },
        { "a link into a folder of dotfiles, by a relative path",
          { { "dotfiles/v.settings", 'f' }, { "config/v.settings", 'l', "../dotfiles/v.settings" } },
          "config/v.settings", "dotfiles/v.settings" },
        { "a chain of links, each relative to its own folder",
          { { "dotfiles/real/v.settings", 'f' }, { "dotfiles/v.settings", 'l', "real/v.settings" },
            { "config/v.settings", 'l', "../dotfiles/v.settings" } },
          "config/v.settings", "dotfiles/real/v.settings" },
        { "a link that climbs out of a linked folder, where a path's text would climb elsewhere",
          { { "dotfiles/deep", 'd' }, { "dotfiles/v.settings", 'f' }, { "config/deep", 'l', "../dotfiles/deep" },
            { "config/v.settings", 'l', "deep/../v.settings" } },
          "config/v.settings", "dotfiles/v.settings" },
        { "a link to a file only its owner may read",
          { { "dotfiles/v.settings", 'f', "", 0600 }, { "config/v.settings", 'l', "../dotfiles/v.settings" } },
          "config/v.settings", "dotfiles/v.settings" },
        { "a link, on a nearly full disk",
          { { "dotfiles/v.settings", 'f' }, { "config/v.settings", 'l', "../dotfiles/v.settings" } },
          "config/v.settings", nullptr, 4096 },
        { "a link that leads nowhere",
          { { "dotfiles", 'd' }, { "config/v.settings", 'l', "../dotfiles/v.settings" } },
          "config/v.settings", nullptr },
        { "a link loop",
          { { "config/v.settings", 'l', "v.other" }, { "config/v.other", 'l', "v.settings" } },
          "config/v.settings", nullptr },
        { "a link to a named pipe",
          { { "dotfiles/pipe", 'p' }, { "config/v.settings", 'l', "../dotfiles/pipe" } },
          "config/v.settings", nullptr },
        { "a file only its owner may read", { { "config/v.settings", 'f', "", 0600 } }, "config/v.settings", "config/v.settings" },
        { "a file no one may write", { { "config/v.settings", 'f', "", 0444 } }, "config/v.settings", "config/v.settings" },
        // Split, as the README says: the path gets the new file, the other
        // name keeps the earlier one.
        { "a file with a second name",
          { { "dotfiles/v.settings", 'f', "", 0640 }, { "config/v.settings", 'h', "dotfiles/v.settings" } },
          "config/v.settings", "config/v.settings" },
        { "no file yet", { { "config", 'd' } }, "config/v.settings", "config/v.settings" },
    };

    // 6000 bytes is more than the 4096-byte room of the nearly full case, so that write is cut.
    const std::string newBytes (6000, 'n');
    // A file the save creates is expected to get 0644 less the umask. For example, umask 022
    // leaves 0644, and 077 gives 0600.
    const auto newFileBits = octal (0644 & ~currentUmask());
    int round = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case builds its world in a fresh folder, so entries from earlier cases do not mix
        // in.
        const auto base = home().getChildFile ("world " + juce::String (++round));
        const auto at = [&base] (const char* path) { return base.getChildFile (path); };
        const auto pathOf = [&at] (const char* path) { return at (path).getFullPathName(); };

        for (const auto& entry : c.world)
        {
            const auto file = at (entry.path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            // "@" becomes this case's folder, giving absolute link targets inside the temporary
            // home.
            const auto target = juce::String (entry.to).replace ("@", base.getFullPathName());

            switch (entry.kind)
            {
                // chmod after writing sets the bits exactly, whatever the umask.
                case 'f': writeFile (file, "earlier"); ASSERT_EQ (::chmod (pathOf (entry.path).toRawUTF8(), entry.bits), 0); break;
                case 'l': ASSERT_EQ (::symlink (target.toRawUTF8(), pathOf (entry.path).toRawUTF8()), 0); break;
                // A hard link names an entry that must already exist, so it comes after its target
                // in world.
                case 'h': ASSERT_EQ (::link (pathOf (entry.to).toRawUTF8(), pathOf (entry.path).toRawUTF8()), 0); break;
                case 'd': ASSERT_TRUE (file.createDirectory()); break;
                case 'p': ASSERT_EQ (::mkfifo (pathOf (entry.path).toRawUTF8(), 0600), 0); break;
                default: FAIL();
            }
        }

        // Everything as built, with only the changed file's entry replaced. Links, other names and
        // folders must come out identical.
        auto expected = everythingBelow (base);

        if (c.changed != nullptr)
        {
            const auto& earlier = expected[c.changed];
            // A file that did not exist gets the new-file bits. Otherwise the bits are taken from
            // the record; in "file 0600: earlier", the text from index 5 up to the colon is 0600.
            const auto bits = earlier.empty() ? newFileBits : earlier.substr (5, earlier.find (':') - 5);
            expected[c.changed] = "file " + bits + ": " + newBytes;
        }

        bool written = false;
        {
            // A room of zero means no limit.
            const ShortWrites shortWrites (c.room == 0 ? RLIM_INFINITY : c.room);
            ASSERT_TRUE (shortWrites.isInPlace());
            written = WholeFileWriter::write (at (c.written), newBytes.data(), newBytes.size());
        }

        // The save must report failure exactly in the cases where no file is to change.
        EXPECT_EQ (written, c.changed != nullptr);
        EXPECT_EQ (everythingBelow (base), expected);
    }
}

// Another writer, in a process of its own, that stops where its new file is
// whole and not yet renamed: it dies there, or waits there to be let go. It
// never outlives the test.
class OtherWriter
{
public:
    // Sets a hook in this process and then forks, so the child inherits it, and the parent clears
    // it afterwards. The child writes and exits with 0 on success. If a pipe cannot be made, no
    // child is started and started() is false.
    OtherWriter (const juce::File& file, const std::string& bytes, bool dies)
    {
        if (::pipe (ready) != 0 || ::pipe (go) != 0)
            return;

        WholeFileWriter::setWrittenHookForTests ([this, dies] (const juce::File&)
        {
            // Dying here, before the byte is sent, closes the child's end of ready, so the
            // parent's read sees end of file.
            if (dies)
                ::raise (SIGKILL);

            char signal = 'r';
            [[maybe_unused]] const auto told = ::write (ready[1], &signal, 1);
            // The child waits here until the parent writes to go.
            [[maybe_unused]] const auto heard = ::read (go[0], &signal, 1);
        });

        // A failed fork leaves pid at -1, which started() reports as false.
        pid = ::fork();

        if (pid == 0)
            ::_exit (WholeFileWriter::write (file, bytes.data(), bytes.size()) ? 0 : 1);

        WholeFileWriter::setWrittenHookForTests ({});
        // The parent closes the ends only the child uses, so the child's death is seen as end of
        // file on ready.
        closeEnd (ready[1]);
        closeEnd (go[0]);
    }

    ~OtherWriter()
    {
        // A child not yet reaped is killed and waited for, so it does not outlive the test.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        for (auto* end : { &ready[0], &ready[1], &go[0], &go[1] })
            closeEnd (*end);
    }

    bool started() const { return pid > 0; }

    // True once it has stopped where its file is whole.
    bool reachesItsRename()
    {
        char signal = 0;
        // Returns false on end of file, which is what a killed child leaves.
        return ::read (ready[0], &signal, 1) == 1;
    }

    // How it ended, once let go.
    int end()
    {
        const char signal = 'g';
        [[maybe_unused]] const auto told = ::write (go[1], &signal, 1);
        int status = 0;
        ::waitpid (std::exchange (pid, -1), &status, 0);
        return status;
    }

    OtherWriter (const OtherWriter&) = delete;
    OtherWriter& operator= (const OtherWriter&) = delete;

private:
    static void closeEnd (int& fd)
    {
        // Each end is closed once; setting it to -1 makes later calls do nothing.
        if (fd >= 0)
            ::close (std::exchange (fd, -1));
    }

    pid_t pid = -1;
    int ready[2] { -1, -1 }, go[2] { -1, -1 };
};

TEST_F (WholeFileWriterTest, AWriterKilledMidSaveLeavesNothingPastTheNextWriteAndALivingWritersFileStays)
{
    const std::string theirs = "the other writer's", mine = "this writer's";

    // The first round kills the other writer before its rename; the second keeps it waiting there.
    for (const auto killed : { true, false })
    {
        SCOPED_TRACE (killed ? "a writer killed once its new file is whole" : "a writer still at work");
        const auto file = home().getChildFile (killed ? "killed" : "living").getChildFile ("file.bin");
        writeFile (file, "earlier");

        const auto temporariesBeside = [&file]
        {
            auto names = namesIn (file.getParentDirectory());
            names.removeString (file.getFileName());
            return names;
        };

        OtherWriter other (file, theirs, killed);
        ASSERT_TRUE (other.started());
        // A writer killed ends the pipe with it.
        ASSERT_EQ (other.reachesItsRename(), ! killed);
        // The other writer's whole new file sits beside the target, not yet renamed.
        ASSERT_EQ (temporariesBeside().size(), 1) << "no new file of the other writer's";

        // This writer must succeed in both rounds.
        EXPECT_TRUE (WholeFileWriter::write (file, mine.data(), mine.size()));

        if (killed)
        {
            // The dead writer's temporary is cleared by this write.
            EXPECT_TRUE (temporariesBeside().isEmpty());
            EXPECT_EQ (bytesOf (file), mine);
            continue;
        }

        EXPECT_EQ (temporariesBeside().size(), 1) << "the living writer's file was removed";
        const auto status = other.end();
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the other writer's save failed";
        EXPECT_TRUE (temporariesBeside().isEmpty());
        // The living writer renames after this write, so its bytes are the ones left.
        EXPECT_EQ (bytesOf (file), theirs);
    }
}
} // namespace
