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

TEST_F (SettingsManagerTest, AHostileFileIsKeptAsideUnparsedAndDefaultsAreUsed)
{
    std::string nested;

    for (int i = 0; i < 34000; ++i)
        nested += "<PROPERTIES>";

    const auto deep = juce::String (nested);

    const std::pair<const char*, juce::String> cases[] = {
        { "recursive entity in a value",
          R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES><VALUE name="uiScale" val="&e;"/></PROPERTIES>)" },
        { "recursive entity in the text", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES>&e;</PROPERTIES>)" },
        { "elements nested 34000 deep", deep },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));

        // The processor's own settings store reads the file as it is built.
        PluginProcessor processor;

        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "");
        EXPECT_FALSE (SettingsManager::getValue (constants::instanceSettingKey()).isEmpty());

        const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), text);

        auto xml = readFile();
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    }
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
