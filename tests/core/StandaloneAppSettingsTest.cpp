#include "core/StandaloneAppSettings.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::TemporaryHomeTest;

namespace
{
class StandaloneAppSettingsTest : public TemporaryHomeTest
{
protected:
    // Where JUCE's standalone application keeps its settings on Linux.
    juce::File appSettingsFile() const { return home().getChildFile (".config").getChildFile ("Vonta Zira.settings"); }

    juce::Array<juce::File> keptAside() const
    {
        return appSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*");
    }

    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
};

struct Case
{
    const char* what;
    std::string bytes;
    bool keptAside;
};
} // namespace

TEST_F (StandaloneAppSettingsTest, IsTheFileThatJucesStandaloneApplicationReads)
{
    EXPECT_EQ (StandaloneAppSettings::getOptions().getDefaultFile(), appSettingsFile());
}

TEST_F (StandaloneAppSettingsTest, AFileTheParserCannotTakeIsKeptAsideAndAnyOtherIsLeftAlone)
{
    const std::string hangingValue = "<R><?x?>_";

    const Case cases[] = {
        { "as the application writes it",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
          "  <VALUE name=\"audioSetup\">\n"
          "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default &lt;ALSA&gt; Output\"/>\n"
          "  </VALUE>\n"
          "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n"
          "  <VALUE name=\"filterState\" val=\"VkMyIUYAAAA8P3htbCB2ZXJzaW9u\"/>\n"
          "  <VALUE name=\"windowX\" val=\"100\"/>\n"
          "</PROPERTIES>\n",
          false },
        { "a value that hangs the parser, escaped",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
          "  <VALUE name=\"audioSetup\" val=\"&lt;R&gt;&lt;?x?&gt;_\"/>\n</PROPERTIES>\n",
          true },
        { "a value that hangs the parser, in a binary file",
          std::string ("PROP\x01\0\0\0audioSetup", 18) + '\0' + hangingValue + '\0',
          true },
        { "a recursive entity", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PROPERTIES>&e;</PROPERTIES>)", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        appSettingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (appSettingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (appSettingsFile().replaceWithData (c.bytes.data(), c.bytes.size()));

        StandaloneAppSettings::setAsideRefusedFile();

        if (c.keptAside)
        {
            EXPECT_FALSE (appSettingsFile().exists());
            ASSERT_EQ (keptAside().size(), 1);
            EXPECT_EQ (bytesOf (keptAside()[0]), c.bytes);
        }
        else
        {
            EXPECT_EQ (bytesOf (appSettingsFile()), c.bytes);
            EXPECT_EQ (keptAside().size(), 0);
        }
    }
}

TEST_F (StandaloneAppSettingsTest, NoFileIsMadeWhereThereWasNone)
{
    StandaloneAppSettings::setAsideRefusedFile();
    EXPECT_FALSE (appSettingsFile().exists());
}
