/*
 * Checks how StandaloneAppSettings::open treats the settings file that JUCE's standalone
 * application reads in a temporary home. A file it can read is left as it is. A file with one
 * refused value loses just that value, and its original bytes are copied beside it. A file it will
 * not read is gone from its place, and its bytes sit in one file beside it named to match
 * *.unreadable*. Each case writes raw bytes into a fresh folder, opens the settings, and compares
 * the file, the copies beside it and the values read. Further tests cover a file that cannot be
 * kept aside, and opening with no file.
 */
#include "core/StandaloneAppSettings.h"
#include "CompressedSettings.h"
#include "support/SettingsFileBytes.h"
#include "support/ReadOnlyFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::ReadOnlyFolder;
using testing_support::TemporaryHomeTest;

using settings_testing::bytesOf;
using settings_testing::compressed;

namespace
{
// Fixture that adds, to the temporary home, the path of the settings file inside it and a way to
// list the copies kept beside that file.
class StandaloneAppSettingsTest : public TemporaryHomeTest
{
protected:
    // Where JUCE's standalone application keeps its settings on Linux.
    juce::File appSettingsFile() const { return home().getChildFile (".config").getChildFile ("Vonta Zira.settings"); }

    // Searches only the settings folder itself, not its subfolders, for names matching
    // *.unreadable*. Each case below expects zero copies or exactly one.
    juce::Array<juce::File> keptAside() const
    {
        return appSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
    }
};

// What opening a file does to it.
enum class Outcome
{
    leftAlone,    // read as it is
    valueDropped, // read without the one refused value, kept beside as it was
    keptAside     // not read at all, kept beside as it was
};

// One file to open: a label for the trace, the exact bytes written, and what opening should do to
// them.
struct Case
{
    const char* what;
    // Kept as std::string so that bytes built with explicit lengths keep their embedded NUL bytes
    // all the way into the file.
    std::string bytes;
    Outcome outcome;
};

// The application's file as it writes it, with the last state file given.
std::string applicationFile (const std::string& lastStateFile)
{
    // The lastStateFile text is spliced in unescaped, so callers pass it already escaped for XML.
    // For example, &lt; is read back as <.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"audioSetup\">\n"
           "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default &lt;ALSA&gt; Output\"/>\n"
           "  </VALUE>\n"
           "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n"
           "  <VALUE name=\"filterState\" val=\"VkMyIUYAAAA8P3htbCB2ZXJzaW9u\"/>\n"
           "  <VALUE name=\"windowX\" val=\"100\"/>\n"
           "  <VALUE name=\"lastStateFile\" val=\"" + lastStateFile + "\"/>\n"
           "</PROPERTIES>\n";
}
} // namespace

TEST_F (StandaloneAppSettingsTest, IsTheFileThatJucesStandaloneApplicationReads)
{
    // Both paths must match so that these tests write the very file the standalone application
    // reads.
    EXPECT_EQ (StandaloneAppSettings::getOptions().getDefaultFile(), appSettingsFile());
}

TEST_F (StandaloneAppSettingsTest, ARefusedValueIsDroppedAloneAndAFileNotWorthReadingIsKeptAside)
{
    // Stored raw inside a binary file, where no XML escaping applies.
    const std::string hangingValue = "<R><?x?>_";
    // The length 11 covers the four leading bytes and the seven letters of windowX. Passing it
    // keeps the three NUL bytes that a C string would stop at.
    const std::string binaryBody = std::string ("\x01\0\0\0windowX", 11) + '\0' + "100" + '\0';

    // In the binary case, 18 is 4 bytes of PROP, 4 leading bytes and the 10 letters of audioSetup.
    // The binary and compressed cases carry the same windowX body, and the last case defines an
    // entity that refers to itself.
    const Case cases[] = {
        { "as the application writes it, with a state file that JUCE's parser takes at once",
          applicationFile ("/tmp/Mix &lt;?v2?&gt; final.state"), Outcome::leftAlone },
        { "a value that hangs the parser, escaped", applicationFile ("&lt;R&gt;&lt;?x?&gt;_"), Outcome::valueDropped },
        { "a value that hangs the parser, in a binary file",
          std::string ("PROP\x01\0\0\0audioSetup", 18) + '\0' + hangingValue + '\0',
          Outcome::keptAside },
        { "a binary file", "PROP" + binaryBody, Outcome::keptAside },
        { "a compressed file", "CPRP" + compressed (binaryBody), Outcome::keptAside },
        { "a recursive entity", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES>&e;</PROPERTIES>)", Outcome::keptAside },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting from an empty folder keeps a copy kept aside by an earlier case from being
        // counted in this one.
        appSettingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (appSettingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (appSettingsFile().replaceWithData (c.bytes.data(), c.bytes.size()));

        // open() is expected to return an object in every case, even when nothing could be read.
        const auto settings = StandaloneAppSettings::open();
        ASSERT_NE (settings, nullptr);

        switch (c.outcome)
        {
            case Outcome::leftAlone:
                // open() must not rewrite a file it can read, even by one byte.
                EXPECT_EQ (bytesOf (appSettingsFile()), c.bytes);
                EXPECT_EQ (keptAside().size(), 0);
                // The value comes back unescaped, showing that the escaped <?v2?> was parsed
                // rather than refused.
                EXPECT_EQ (settings->getValue ("lastStateFile"), "/tmp/Mix <?v2?> final.state");
                break;

            case Outcome::valueDropped:
            {
                // The copy beside the file holds the bytes as first written, while the file itself
                // loses only the refused value.
                ASSERT_EQ (keptAside().size(), 1);
                EXPECT_EQ (bytesOf (keptAside()[0]), c.bytes);
                EXPECT_FALSE (settings->containsKey ("lastStateFile"));

                // The rest is read and stays in the file.
                const auto reread = StandaloneAppSettings::open();
                EXPECT_FALSE (reread->containsKey ("lastStateFile"));
                EXPECT_NE (reread->getXmlValue ("audioSetup"), nullptr);
                EXPECT_TRUE (reread->getBoolValue ("shouldMuteInput"));
                EXPECT_EQ (reread->getValue ("filterState"), "VkMyIUYAAAA8P3htbCB2ZXJzaW9u");
                break;
            }

            case Outcome::keptAside:
                // The file is gone from its place, and its bytes sit unchanged in the single copy
                // beside it.
                EXPECT_FALSE (appSettingsFile().exists());
                ASSERT_EQ (keptAside().size(), 1);
                EXPECT_EQ (bytesOf (keptAside()[0]), c.bytes);
                break;
        }

        // windowX is read wherever the file was read. A file kept aside yields no properties at
        // all.
        if (c.outcome != Outcome::keptAside)
            EXPECT_EQ (settings->getIntValue ("windowX"), 100);
        else
            EXPECT_EQ (settings->getAllProperties().size(), 0);
    }
}

TEST_F (StandaloneAppSettingsTest, AFileThatCannotBeKeptAsideNeverReachesJuce)
{
    // The compressed body makes this a file that open() keeps aside, but the folder is made
    // read-only so that no copy can be made beside it.
    const auto folder = appSettingsFile().getParentDirectory();
    const auto bytes = "CPRP" + compressed (std::string ("\x01\0\0\0windowX", 11) + '\0' + "100" + '\0');
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (appSettingsFile().replaceWithData (bytes.data(), bytes.size()));

    {
        // The folder stays read-only until the end of this block, which covers both the open and
        // the save.
        const ReadOnlyFolder readOnly (folder);

        const auto settings = StandaloneAppSettings::open();
        // Nothing from the file is handed over, since it could be neither read nor kept aside.
        EXPECT_EQ (settings->getAllProperties().size(), 0);

        // What the application does with it on quitting.
        settings->setValue ("windowX", 200);
        // Even after a change and a save, the unread file must not be replaced.
        settings->saveIfNeeded();
    }

    EXPECT_EQ (bytesOf (appSettingsFile()), bytes);
    EXPECT_EQ (keptAside().size(), 0);
}

TEST_F (StandaloneAppSettingsTest, NoFileIsMadeWhereThereWasNone)
{
    // The returned object is discarded; only what happens on disk is checked.
    StandaloneAppSettings::open();
    EXPECT_FALSE (appSettingsFile().exists());
}
