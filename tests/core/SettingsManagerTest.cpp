#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/SettingsManager.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using testing_support::TemporaryHomeTest;

namespace
{
// As JUCE writes a compressed properties file after its magic number.
std::string compressed (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.write (bytes.data(), bytes.size());
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

class SettingsManagerTest : public TemporaryHomeTest
{
protected:
    juce::File settingsFile() const
    {
        return home().getChildFile (".config")
                     .getChildFile (constants::settingsFolderName())
                     .getChildFile (constants::productName + constants::settingsFileSuffix());
    }

    std::unique_ptr<juce::XmlElement> readFile() const { return juce::parseXML (settingsFile()); }

    void makeOld (const juce::File& file) const
    {
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    }

    bool wasRewritten (const juce::File& file) const
    {
        return file.getLastModificationTime() > juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    }
};
} // namespace

TEST_F (SettingsManagerTest, TheFileLivesInTheUsersConfigurationFolder)
{
    EXPECT_EQ (SettingsManager::openPropertiesFile()->getFile(), settingsFile());
}

TEST_F (SettingsManagerTest, ConstructingTheProcessorCreatesTheFileWithAnInstallationId)
{
    ASSERT_FALSE (settingsFile().exists());

    juce::String firstId;
    {
        PluginProcessor processor;
        ASSERT_TRUE (settingsFile().existsAsFile());
        firstId = SettingsManager::getValue (constants::instanceSettingKey());
    }

    EXPECT_EQ (juce::Uuid (firstId).toDashedString(), firstId);
    EXPECT_FALSE (juce::Uuid (firstId).isNull());

    // The identifier belongs to the installation: later instances keep it.
    SettingsManager another;
    EXPECT_EQ (SettingsManager::getValue (constants::instanceSettingKey()), firstId);

    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

TEST_F (SettingsManagerTest, ValuesGoThroughTheFileOnDisk)
{
    SettingsManager settings;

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
    ASSERT_TRUE (xml->writeTo (settingsFile()));
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.0");
}

TEST_F (SettingsManagerTest, EveryWriteRewritesTheFile)
{
    SettingsManager settings;
    SettingsManager::setValue ("key", "same");

    makeOld (settingsFile());
    ASSERT_FALSE (wasRewritten (settingsFile()));
    SettingsManager::setValue ("key", "same");
    EXPECT_TRUE (wasRewritten (settingsFile()));

    const auto before = settingsFile().loadFileAsString();
    makeOld (settingsFile());
    SettingsManager::setValue ("", "ignored");
    EXPECT_TRUE (wasRewritten (settingsFile()));
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (SettingsManagerTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText ("uiScale = 1.5 (written by hand)"));

    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "");

    SettingsManager::setValue ("key", "value");
    EXPECT_EQ (SettingsManager::getValue ("key"), "value");

    const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (aside[0].loadFileAsString().startsWith ("uiScale = 1.5"));
}

TEST_F (SettingsManagerTest, AHostileFileIsKeptAsideAndDefaultsAreUsed)
{
    std::string nested;

    for (int i = 0; i < 34000; ++i)
        nested += "<PROPERTIES>";

    // JUCE's parser never returns from this value: the store must never hand
    // it over, however the file carries it.
    const std::string hangingValue = "<R><?x?>_";
    const std::string binaryBody = std::string ("\x01\0\0\0uiScale", 11) + '\0' + hangingValue + '\0';

    const std::pair<const char*, std::string> cases[] = {
        { "recursive entity in a value",
          R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES><VALUE name="uiScale" val="&e;"/></PROPERTIES>)" },
        { "recursive entity in the text", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES>&e;</PROPERTIES>)" },
        { "elements nested 34000 deep", nested },
        { "a value that hangs the parser, escaped in the XML file",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
          "  <VALUE name=\"uiScale\" val=\"&lt;R&gt;&lt;?x?&gt;_\"/>\n</PROPERTIES>\n" },
        { "a value that hangs the parser, in a binary file", "PROP" + binaryBody },
        { "a value that hangs the parser, in a compressed binary file", "CPRP" + compressed (binaryBody) },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));

        // The processor's own settings store reads the file as it is built.
        PluginProcessor processor;

        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "");
        EXPECT_FALSE (SettingsManager::getValue (constants::instanceSettingKey()).isEmpty());

        SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");
        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");

        const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock keptAside;
        ASSERT_TRUE (aside[0].loadFileAsData (keptAside));
        EXPECT_EQ (std::string (static_cast<const char*> (keptAside.getData()), keptAside.getSize()), bytes);

        auto xml = readFile();
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    }
}

TEST_F (SettingsManagerTest, AValueThatWouldHangTheParserIsNotStored)
{
    SettingsManager settings;
    SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");

    SettingsManager::setValue ("key", "<R><?x?>_");
    EXPECT_EQ (SettingsManager::getValue ("key"), "");

    // The rest stays, and the file is still written and readable.
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
    EXPECT_FALSE (SettingsManager::getValue (constants::instanceSettingKey()).isEmpty());
    ASSERT_NE (readFile(), nullptr);
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*").size(), 0);
}

TEST_F (SettingsManagerTest, AFileThatCannotBeWrittenReadsAsEmpty)
{
    // A folder where the file should be: nothing can be read or written, and
    // nothing throws.
    settingsFile().createDirectory();
    SettingsManager settings;
    SettingsManager::setValue ("key", "value");
    EXPECT_EQ (SettingsManager::getValue ("key"), "");
}
