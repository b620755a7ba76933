/*
 * Checks where the documents and desktop folders come from on Linux, as seen through
 * PresetManager's preset root and UserFolders::desktop. Each table row writes the user-dirs.dirs
 * file under .config, or puts a named pipe there, or leaves nothing. It then finds both folders
 * and compares them with the ones the row names, and for most rows with what
 * juce::File::getSpecialLocation returns. Named folders that do not exist fall back to Documents
 * and Desktop. A file of exactly maximumFileBytes is still read, while one byte more is not. The
 * pipe must never be opened.
 */
#include "core/Constants.h"
#include "core/PresetManager.h"
#include "core/files/UserFolders.h"
#include "support/NamedPipe.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::TemporaryHomeTest;

namespace
{
class UserFoldersTest : public TemporaryHomeTest
{
protected:
    // The per-user folder list, under the temporary home's .config folder.
    juce::File listFile() const { return home().getChildFile (".config/user-dirs.dirs"); }
};

// A file of exactly the given size whose first lines name both folders.
std::string namingBothPaddedTo (size_t size)
{
    // Both names come first, so only the file's size decides whether they are read; the rest is
    // one comment line. The header is 61 bytes, so size must be at least 62.
    std::string text = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n#";
    // Pads so that text plus the final newline is exactly size bytes: for size 1000, 1000 - 61 - 1
    // = 938 x's are added.
    text.append (size - text.size() - 1, 'x');
    return text + "\n";
}
} // namespace

// The folders are those JUCE finds, from a file read only when it is a
// regular file within the cap; anything else there gives the usual folders.
TEST_F (UserFoldersTest, TheDocumentsAndDesktopAreThoseTheUsersFileNames)
{
    // nothing leaves no file, text writes the row's bytes, pipe puts a named pipe in the file's
    // place.
    enum class Kind { nothing, text, pipe };

    struct Row
    {
        const char* what;
        Kind kind;
        std::string text;
        const char* documents; // under the home folder
        const char* desktop;
        // Whether JUCE's own special locations must agree; for the oversized file and the pipe,
        // only the program's own answers are checked.
        bool asJuceFindsThem;
    };

    // Where a key appears twice, the missing first folder does not stop the existing second one
    // from being used. Tabs and spaces around the name and the '=' are accepted too.
    const Row rows[] = {
        { "no file", Kind::nothing, "", "Documents", "Desktop", true },
        { "quoted, as the desktop writes it",
          Kind::text, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
          "Docs", "Desk", true },
        { "unquoted, behind leading spaces", Kind::text, "  XDG_DOCUMENTS_DIR=$HOME/Docs\n\tXDG_DESKTOP_DIR = $HOME/Desk \n",
          "Docs", "Desk", true },
        { "folders that do not exist", Kind::text, "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\nXDG_DESKTOP_DIR=\"$HOME/Docs/Gone\"\n",
          "Documents", "Desktop", true },
        { "a missing folder named before one that exists", Kind::text,
          "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs", "Desktop", true },
        { "a file as large as the cap", Kind::text, namingBothPaddedTo (UserFolders::maximumFileBytes), "Docs", "Desk", true },
        { "a file over the cap", Kind::text, namingBothPaddedTo (UserFolders::maximumFileBytes + 1), "Documents", "Desktop", false },
        { "a named pipe", Kind::pipe, "", "Documents", "Desktop", false },
    };

    // The folders named in the file must exist, since only rows naming missing ones expect the
    // defaults.
    ASSERT_TRUE (home().getChildFile ("Docs").createDirectory().wasOk());
    ASSERT_TRUE (home().getChildFile ("Desk").createDirectory().wasOk());
    ASSERT_TRUE (listFile().getParentDirectory().createDirectory().wasOk());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Each row starts with no file, so a pipe or text from the row before cannot leak into it.
        listFile().deleteFile();

        if (row.kind == Kind::text)
        {
            ASSERT_TRUE (listFile().replaceWithData (row.text.data(), row.text.size()));
        }
        else if (row.kind == Kind::pipe)
        {
            ASSERT_TRUE (testing_support::makeNamedPipe (listFile()));
        }

        // Where the editor's preset folders and a saved screenshot go.
        juce::File presets, desktop;
        // Both lookups go in one callable, so the pipe row can run them under runsWithoutOpening.
        const auto find = [&]
        {
            presets = PresetManager::getPresetRootFolder();
            desktop = UserFolders::desktop();
        };

        if (row.kind == Kind::pipe)
        {
            EXPECT_TRUE (testing_support::runsWithoutOpening (listFile(), find)) << "the pipe was opened";
        }
        else
        {
            find();
        }

        const auto documents = home().getChildFile (row.documents);
        // The preset root lies at presetRootPath inside the documents folder.
        EXPECT_EQ (presets.getFullPathName(), documents.getChildFile (constants::presetRootPath()).getFullPathName());
        EXPECT_EQ (desktop.getFullPathName(), home().getChildFile (row.desktop).getFullPathName());

        if (row.asJuceFindsThem)
        {
            EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName(),
                       documents.getFullPathName());
            EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName(),
                       desktop.getFullPathName());
        }
    }
}
