// What keeping a settings file beside itself leaves, on file systems that
// cannot refuse to replace in a rename as on those that can.

#include "core/files/SettingsFileKeeper.h"
#include "core/files/WholeFileWriter.h"
#include "support/SettingsFileBytes.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using settings_testing::bytesOf;
using settings_testing::namesIn;
using testing_support::TemporaryHomeTest;

namespace
{
// Fixture with a settings file under the temporary home and helpers to write it and to read back
// what was kept beside it.
class SettingsFileKeeperTest : public TemporaryHomeTest
{
protected:
    juce::File settingsFile() const { return home().getChildFile ("settings").getChildFile ("Vonta Zira.settings"); }

    // The parent folder must exist before WholeFileWriter writes the file.
    static void write (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (WholeFileWriter::write (file, bytes.data(), bytes.size()));
    }

    // The bytes of every copy kept beside the file.
    static std::vector<std::string> keptBeside (const juce::File& file)
    {
        std::vector<std::string> kept;

        // Any name ending in ".unreadable" counts, so a copy set aside by another opener under its
        // own name is included.
        for (const auto& name : namesIn (file.getParentDirectory()))
            if (name.endsWith (".unreadable"))
                kept.push_back (bytesOf (file.getSiblingFile (name)));

        return kept;
    }
};

// Renames that cannot refuse to replace, for as long as it lives, with what
// another opener does between the two steps of a move aside.
class NoReplaceRefused
{
public:
    explicit NoReplaceRefused (std::function<void()> between)
    {
        SettingsFileKeeper::setNoReplaceRefusedForTests (true, std::move (between));
    }

    // Switched off on leaving scope, so later cases and tests use ordinary renames again.
    ~NoReplaceRefused() { SettingsFileKeeper::setNoReplaceRefusedForTests (false); }

    // A copy would switch the mode off when the first of the two copies is destroyed.
    JUCE_DECLARE_NON_COPYABLE (NoReplaceRefused)
};

TEST_F (SettingsFileKeeperTest, SettingAFileAsideWhereRenamesCannotRefuseToReplaceRemovesNothingButThatFile)
{
    // The bytes that moveAside must preserve in the one copy kept beside the file.
    const std::string judged = "not settings at all";
    const std::string saved = "<PROPERTIES/>";

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& file)> between;
        const char* leftAtPath; // none: nothing
    };

    const Case cases[] = {
        { "nothing meanwhile", [] (const juce::File&) {}, nullptr },
        { "another opener saves over the path",
          [&saved] (const juce::File& file) { EXPECT_TRUE (WholeFileWriter::write (file, saved.data(), saved.size())); },
          saved.c_str() },
        { "another opener sets the file aside first",
          [] (const juce::File& file)
          {
              // A name that differs from the keeper's own ".unreadable" name, so the keeper must
              // neither overwrite nor remove this copy.
              const auto theirs = file.getSiblingFile (file.getFileName() + "2.unreadable");
              EXPECT_EQ (std::rename (file.getFullPathName().toRawUTF8(), theirs.getFullPathName().toRawUTF8()), 0);
          },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = settingsFile();
        file.getParentDirectory().deleteRecursively();
        write (file, judged);

        {
            const NoReplaceRefused refused ([&] { c.between (file); });
            // moveAside reports success in all three cases, even when another opener took the file
            // first.
            EXPECT_TRUE (SettingsFileKeeper::moveAside (file));
        }

        if (c.leftAtPath == nullptr)
        {
            EXPECT_FALSE (file.exists());
        }
        else
        {
            EXPECT_EQ (bytesOf (file), c.leftAtPath);
        }

        // In each case exactly one copy holding the original bytes remains, never a second one.
        EXPECT_EQ (keptBeside (file), std::vector<std::string> { judged });
        // Only the kept copy remains when the path is left empty; the other opener's save adds a
        // second entry.
        EXPECT_EQ (namesIn (file.getParentDirectory()).size(), c.leftAtPath == nullptr ? 1 : 2);
    }
}

TEST_F (SettingsFileKeeperTest, ACopyKeptBesideHasTheFilesPermissionBits)
{
    // 0444 checks that a read-only file is still copied and that its copy stays read-only.
    for (const mode_t bits : { 0600, 0640, 0444 })
    {
        SCOPED_TRACE (bits);
        const auto file = settingsFile();
        file.getParentDirectory().deleteRecursively();
        write (file, "kept");
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), bits), 0);

        ASSERT_TRUE (SettingsFileKeeper::copyAside (file));

        struct stat info;
        ASSERT_EQ (::stat (file.getSiblingFile (file.getFileName() + ".unreadable").getFullPathName().toRawUTF8(), &info), 0);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type
        // bits from st_mode.
        EXPECT_EQ (info.st_mode & 07777, bits);
    }
}
} // namespace
