#include "EditorFixture.h"
#include "support/SettingsFileBytes.h"
#include "support/ShortWrites.h"

using settings_testing::bytesOf;
using testing_support::ShortWrites;

namespace
{
class ScreenshotOnAFullDiskTest : public EditorFixture
{
protected:
    juce::File desktopFolder() const { return home().getChildFile ("Desktop"); }

    // Hidden ones too: a temporary file left behind is one.
    juce::StringArray everythingOnTheDesktop() const
    {
        juce::StringArray names;

        for (const auto& file : desktopFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

        return names;
    }

    void takeScreenshot()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
        infobar().onSettingsButtonClicked();
        juce::ModifierKeys::currentModifiers = {};
    }
};

TEST_F (ScreenshotOnAFullDiskTest, AScreenshotCutShortIsNotKeptAndSaysSo)
{
    takeScreenshot();
    const auto first = everythingOnTheDesktop();
    ASSERT_EQ (first.size(), 1);
    const auto firstFile = desktopFolder().getChildFile (first[0]);
    const auto firstBytes = bytesOf (firstFile);

    // The same picture again, with one byte too few left for it: only its
    // last write is cut short.
    {
        const ShortWrites shortWrites (firstBytes.size() - 1);
        ASSERT_TRUE (shortWrites.isInPlace());
        takeScreenshot();
    }

    EXPECT_EQ (editor->statusText, "Screenshot Failed.");
    EXPECT_EQ (everythingOnTheDesktop(), first);
    EXPECT_EQ (bytesOf (firstFile), firstBytes);
}
} // namespace
