/*
 * Checks how the plugin's settings store reads, writes and guards its file on disk, with every
 * path resolved under the temporary home folder the fixture provides. Each test puts bytes in the
 * settings file, builds a `SettingsManager` or `PluginProcessor`, then goes through the static
 * `getValue` and `setValue`. It then inspects the file again, parsed with JUCE or compared byte
 * for byte. A file the store refuses is expected to be moved to a sibling whose name contains
 * ".unreadable" before a fresh one replaces it. `SettingsFileGuard`'s caps for keys, elements and
 * bytes serve as the thresholds that the crafted files cross or stay at.
 */
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/files/SettingsFileGuard.h"
#include "core/SettingsManager.h"
#include "CompressedSettings.h"
#include "support/SettingsFileBytes.h"
#include "support/ReadOnlyFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using testing_support::ReadOnlyFolder;
using testing_support::TemporaryHomeTest;

using settings_testing::bytesOf;
using settings_testing::compressed;
using settings_testing::propertiesFile;

namespace
{
// JUCE's binary form: the number of values, then each key and value as text
// with its zero.
std::string binaryBody (const std::vector<std::pair<std::string, std::string>>& values)
{
    // Builds the body that follows a "PROP" tag or is compressed after "CPRP". For { { "uiScale",
    // "1.5" } } this is 4 count bytes, then "uiScale" with its zero (8 bytes), then "1.5" with its
    // zero (4 bytes): 16 bytes in all.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (values.size()));

    for (const auto& [key, value] : values)
    {
        // The extra byte writes the terminating zero that `c_str()` guarantees, which is what ends
        // each string in this form.
        out.write (key.c_str(), key.size() + 1);
        out.write (value.c_str(), value.size() + 1);
    }

    // Copies the bytes out while the stream that owns them is still alive.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Fixture whose helpers all derive from `home()`, so the tests read and write only inside the
// temporary home.
class SettingsManagerTest : public TemporaryHomeTest
{
protected:
    juce::File settingsFile() const
    {
        // Expected location: home/.config/<settings folder>/<product name + suffix>; the first
        // test checks that the store opens exactly this file.
        return home().getChildFile (".config")
                     .getChildFile (constants::settingsFolderName())
                     .getChildFile (constants::productName + constants::settingsFileSuffix());
    }

    // Yields null when the file is missing or is not XML, which the tests treat as "not a readable
    // file".
    std::unique_ptr<juce::XmlElement> readFile() const { return juce::parseXML (settingsFile()); }

    // Backdating by an hour puts the time well outside `wasRewritten`'s one-minute window, so only
    // a fresh write can bring it back inside.
    void makeOld (const juce::File& file) const
    {
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    }

    bool wasRewritten (const juce::File& file) const
    {
        // A file written at time T has a modification time above T minus one minute; a file
        // backdated to T minus sixty minutes does not.
        return file.getLastModificationTime() > juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    }
};
} // namespace

TEST_F (SettingsManagerTest, TheFileLivesInTheUsersConfigurationFolder)
{
    // Compares only the file the store opens, not its contents.
    EXPECT_EQ (SettingsManager::openPropertiesFile()->getFile(), settingsFile());
}

TEST_F (SettingsManagerTest, ConstructingTheProcessorCreatesTheFileWithAnInstallationId)
{
    // The temporary home starts empty, so the file must come from the processor.
    ASSERT_FALSE (settingsFile().exists());

    juce::String firstId;
    {
        // The block ends the processor's life before the identifier is checked, showing that the
        // value outlives it.
        PluginProcessor processor;
        ASSERT_TRUE (settingsFile().existsAsFile());
        firstId = SettingsManager::getValue (constants::instanceSettingKey());
    }

    // Parsing and reprinting must return the same text, and the result must not be the null UUID.
    EXPECT_EQ (juce::Uuid (firstId).toDashedString(), firstId);
    EXPECT_FALSE (juce::Uuid (firstId).isNull());

    // The identifier belongs to the installation: later instances keep it.
    SettingsManager another;
    // A plain store built later sees the same identifier rather than making a new one.
    EXPECT_EQ (SettingsManager::getValue (constants::instanceSettingKey()), firstId);

    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    // The identifier is the only value the file holds after construction.
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

TEST_F (SettingsManagerTest, ValuesGoThroughTheFileOnDisk)
{
    SettingsManager settings;

    // A key never set reads as an empty string.
    EXPECT_EQ (SettingsManager::getValue ("neverWritten"), "");

    SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");

    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    auto* value = xml->getChildByAttribute ("name", constants::uiScaleSettingKey());
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "1.5");

    // Another process, or the user, edits the file: the next read sees it.
    value->setAttribute ("val", "1.0");
    // Writes the file outside the store to show that reads are not served from a copy in memory.
    ASSERT_TRUE (xml->writeTo (settingsFile()));
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.0");
}

TEST_F (SettingsManagerTest, EveryWriteRewritesTheFile)
{
    SettingsManager settings;
    SettingsManager::setValue ("key", "same");

    makeOld (settingsFile());
    ASSERT_FALSE (wasRewritten (settingsFile()));
    // The same key and value again still touch the file.
    SettingsManager::setValue ("key", "same");
    EXPECT_TRUE (wasRewritten (settingsFile()));

    const auto before = settingsFile().loadFileAsString();
    makeOld (settingsFile());
    // An empty key still rewrites the file, yet leaves its text unchanged, so nothing is stored
    // under it.
    SettingsManager::setValue ("", "ignored");
    EXPECT_TRUE (wasRewritten (settingsFile()));
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (SettingsManagerTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    settingsFile().getParentDirectory().createDirectory();
    // Plain text that no XML parser accepts.
    ASSERT_TRUE (settingsFile().replaceWithText ("uiScale = 1.5 (written by hand)"));

    // An unreadable file yields no values; it is not treated as an error.
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "");

    SettingsManager::setValue ("key", "value");
    EXPECT_EQ (SettingsManager::getValue ("key"), "value");

    // Writing replaced the file and moved the hand-written one aside; exactly one such copy is
    // expected.
    const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (aside[0].loadFileAsString().startsWith ("uiScale = 1.5"));
}

TEST_F (SettingsManagerTest, AHostileOrCostlyFileIsKeptAsideAndDefaultsAreUsed)
{
    std::string nested;

    // 34000 nested start tags with no end tags, as deep as the test's name says.
    for (int i = 0; i < 34000; ++i)
        nested += "<PROPERTIES>";

    // JUCE's parser never returns from this value: the store must never hand
    // it over, however the file carries it.
    const std::string hangingValue = "<R><?x?>_";
    // Packs the hanging text as an ordinary value in the binary form, so the guard must look
    // inside values, not only at the file's markup.
    const auto hanging = binaryBody ({ { "uiScale", hangingValue } });

    // Files that would read well, but cost JUCE too much to read; each holds
    // a UI scale that must not be seen.
    const auto scale = std::make_pair (constants::uiScaleSettingKey(), juce::String ("1.5"));
    // The UI scale plus `maximumKeys` more keys gives `maximumKeys` + 1 entries, one over the cap.
    std::vector<std::pair<juce::String, juce::String>> manyKeys { scale };

    for (int i = 0; i < SettingsFileGuard::maximumKeys; ++i)
        manyKeys.emplace_back ("k" + juce::String (i), "v");

    juce::String manyElements;

    // `maximumElements` empty elements, plus `PROPERTIES`, `VALUE` and `a` around them, push the
    // total past the cap.
    for (int i = 0; i < SettingsFileGuard::maximumElements; ++i)
        manyElements << "<e/>";

    // A value of `maximumFileBytes` characters alone fills the cap; the surrounding markup takes
    // the file over it.
    const auto large = juce::String::repeatedString ("x", static_cast<int> (SettingsFileGuard::maximumFileBytes));

    const std::pair<const char*, std::string> cases[] = {
        { "recursive entity in a value",
          R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES><VALUE name="uiScale" val="&e;"/></PROPERTIES>)" },
        { "recursive entity in the text", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES>&e;</PROPERTIES>)" },
        { "elements nested 34000 deep", nested },
        { "a value that hangs the parser, in a binary file", "PROP" + hanging },
        { "a value that hangs the parser, in a compressed binary file", "CPRP" + compressed (hanging) },
        { "a binary file", "PROP" + binaryBody ({ { "uiScale", "1.5" } }) },
        { "a compressed file whose one value is a MiB when decompressed",
          "CPRP" + compressed (binaryBody ({ { "uiScale", "1.5" }, { "big", std::string (1 << 20, 'x') } })) },
        { "an XML file over the size cap", propertiesFile ({ scale, { "big", large } }) },
        { "an XML file with too many keys", propertiesFile (manyKeys) },
        { "an XML file with too many keys in lower case",
          juce::String (propertiesFile (manyKeys)).replace ("<VALUE", "<value").toStdString() },
        { "an XML file with too many keys, each named after a tab",
          juce::String (propertiesFile (manyKeys)).replace ("<VALUE", "<\tVALUE").toStdString() },
        { "an XML file with too many elements",
          "<PROPERTIES><VALUE name=\"uiScale\" val=\"1.5\"/><VALUE name=\"xml\"><a>"
              + manyElements.toStdString() + "</a></VALUE></PROPERTIES>" },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        // Clearing the folder for each case keeps the count of kept-aside files at exactly one.
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));

        // The processor's own settings store reads the file as it is built.
        PluginProcessor processor;

        // The file's UI scale is never seen; a new installation identifier is still created.
        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "");
        EXPECT_FALSE (SettingsManager::getValue (constants::instanceSettingKey()).isEmpty());

        SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");
        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");

        const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock keptAside;
        ASSERT_TRUE (aside[0].loadFileAsData (keptAside));
        // The kept-aside copy must match the original bytes exactly, binary and compressed cases
        // included.
        EXPECT_EQ (std::string (static_cast<const char*> (keptAside.getData()), keptAside.getSize()), bytes);

        auto xml = readFile();
        ASSERT_NE (xml, nullptr);
        // The replacement is always written as XML, whatever form the refused file had.
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    }
}

TEST_F (SettingsManagerTest, OnlyAValueTheParserCannotTakeIsRefused)
{
    // Saving parses each value, but the parser reads an element only where
    // one starts once white space, comments and processing instructions are
    // passed.
    const std::pair<const char*, bool> cases[] = {
        { "/tmp/Mix <?v2?> final.state", true },
        { "1.5 <?x?> y", true },
        { "<!-- note --> plain <?x?>_", true },
        { "<DEVICESETUP deviceType=\"ALSA\"/>", true },
        { "<R><?x?>_", false },
        { " <?x?> <R><?x?>_", false },
        { "<!-- note --><R><?x?>_", false },
        { "<!DOCTYPE x [<!ENTITY e \"X&e;\">]><R>&e;</R>", false },
    };

    SettingsManager settings;
    SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");

    for (const auto& [value, stored] : cases)
    {
        SCOPED_TRACE (value);
        // Resetting to "before" lets a refused value show up as the old one remaining.
        SettingsManager::setValue ("key", "before");
        SettingsManager::setValue ("key", value);
        EXPECT_EQ (SettingsManager::getValue ("key"), stored ? juce::String (value) : juce::String ("before"));

        // The rest stays, and the file is still written and readable.
        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
        ASSERT_NE (readFile(), nullptr);
        // Refusing a value does not count as an unreadable file, so nothing is moved aside.
        EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*").size(), 0);
    }
}

TEST_F (SettingsManagerTest, ARefusedValueInTheFileCostsThatValueAlone)
{
    const auto id = juce::Uuid().toDashedString();
    // Only "hanging" starts an element that the parser cannot finish; "lastStateFile" holds
    // similar text that is not parsed as an element, so it is kept.
    const auto original = propertiesFile ({ { constants::instanceSettingKey(), id },
                                            { constants::uiScaleSettingKey(), "1.5" },
                                            { "hanging", "<R><?x?>_" },
                                            { "lastStateFile", "/tmp/Mix <?v2?> final.state" } });
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithData (original.data(), original.size()));

    PluginProcessor processor;

    EXPECT_EQ (SettingsManager::getValue (constants::instanceSettingKey()), id);
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
    EXPECT_EQ (SettingsManager::getValue ("lastStateFile"), "/tmp/Mix <?v2?> final.state");
    EXPECT_EQ (SettingsManager::getValue ("hanging"), "");

    // The file as it was stays beside the one without the value.
    const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (bytesOf (aside[0]), original);

    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "hanging"), nullptr);
    // The identifier, the UI scale and "lastStateFile" remain; only "hanging" is dropped.
    EXPECT_EQ (xml->getNumChildElements(), 3);
}

TEST_F (SettingsManagerTest, AFileThatCannotBeKeptAsideNeverReachesJuce)
{
    const auto scale = std::make_pair (constants::uiScaleSettingKey(), juce::String ("1.5"));
    const auto large = juce::String::repeatedString ("x", static_cast<int> (SettingsFileGuard::maximumFileBytes));

    const std::pair<const char*, std::string> cases[] = {
        { "a compressed file", "CPRP" + compressed (binaryBody ({ { "uiScale", "1.5" } })) },
        { "an XML file over the size cap", propertiesFile ({ scale, { "big", large } }) },
    };

    // A value that could not be written is held for the rest of the process,
    // and read as set; the file's own values never are.
    juce::String held;

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const auto folder = settingsFile().getParentDirectory();
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));

        {
            // With the folder read-only, the store can neither move the file aside nor replace it.
            const ReadOnlyFolder readOnly (folder);

            PluginProcessor processor;
            // The first case expects an empty value; the second expects the "2.0" set during the
            // first, held in memory because it could not be written.
            EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), held);
            SettingsManager::setValue (constants::uiScaleSettingKey(), "2.0");
            held = "2.0";
        }

        // The refused file stays exactly as it was, and no sibling appears next to it.
        EXPECT_EQ (bytesOf (settingsFile()), bytes);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    }
}

TEST_F (SettingsManagerTest, AValueThatWouldTakeTheFileOverACapIsNotStored)
{
    // The UI scale plus k1 to k(`maximumKeys` − 1) gives exactly `maximumKeys` entries: full, but
    // at the cap.
    std::vector<std::pair<juce::String, juce::String>> full { { constants::uiScaleSettingKey(), "1.5" } };

    for (int i = 1; i < SettingsFileGuard::maximumKeys; ++i)
        full.emplace_back ("k" + juce::String (i), "v");

    const auto bytes = propertiesFile (full);
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));

    // A new key would make `maximumKeys` + 1, so it is not stored.
    SettingsManager::setValue ("oneMore", "v");
    // A value of `maximumFileBytes` characters would take the file over the size cap, so the old
    // "1.5" stays.
    SettingsManager::setValue (constants::uiScaleSettingKey(), juce::String::repeatedString ("x", static_cast<int> (SettingsFileGuard::maximumFileBytes)));

    // The file stays one the store reads, with what it held.
    EXPECT_EQ (SettingsManager::getValue ("oneMore"), "");
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
    EXPECT_EQ (SettingsManager::getValue ("k1"), "v");
    // The file was never refused, so nothing was moved aside.
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*").size(), 0);
}
