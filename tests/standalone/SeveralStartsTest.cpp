// Several standalone programs started at once in one home, as when a user
// opens a few at one go: whatever their settings file held is kept whole, in
// one place.

#include "ProgramWindow.h"
#include "StandaloneProgram.h"
#include "support/SettingsFileBytes.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using settings_testing::bytesOf;
using settings_testing::propertiesFile;
using testing_support::TemporaryHomeTest;

using standalone_testing::programTitle;
namespace
{
constexpr int programsAtOnce = 8;

// Generous for a loaded machine: eight windows normally show within seconds.
constexpr int windowDeadlineMs = 120000;


class SeveralStartsTest : public TemporaryHomeTest
{
protected:
    juce::File applicationFile() const { return home().getChildFile (".config").getChildFile ("Vonta Zira.settings"); }

    void write (const std::string& bytes) const
    {
        const auto folder = applicationFile().getParentDirectory();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.getChildFile ("Quenlarde DSP").createDirectory());
        ASSERT_TRUE (applicationFile().replaceWithData (bytes.data(), bytes.size()));
    }

    // Starts the programs together and waits until each shows its window,
    // which it does once it has read its settings; then ends them.
    void startAtOnce() const
    {
        std::vector<std::unique_ptr<StandaloneProgram>> programs;

        // Each is held as soon as it exists, long before it gets to its
        // settings, and all go on together.
        for (int i = 0; i < programsAtOnce; ++i)
        {
            programs.push_back (std::make_unique<StandaloneProgram> (home(), juce::StringPairArray()));
            ASSERT_TRUE (programs.back()->hasStarted());
            ::kill (programs.back()->getPid(), SIGSTOP);
        }

        for (auto& program : programs)
            ::kill (program->getPid(), SIGCONT);

        for (auto& program : programs)
        {
            ProgramWindow window;
            EXPECT_TRUE (window.waitUntilShown (program->getPid(), programTitle, [&] { return program->isRunning(); }, windowDeadlineMs))
                << "a program showed no window; its output:\n" << program->getOutput();
        }

        for (auto& program : programs)
            program->kill();
    }

    juce::Array<juce::File> keptBeside() const
    {
        return applicationFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable");
    }

    int placesHolding (const std::string& bytes) const
    {
        int places = 0;

        for (const auto& file : applicationFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            if (bytesOf (file) == bytes)
                ++places;

        return places;
    }
};
} // namespace

TEST_F (SeveralStartsTest, AFileNoneOfThemReadsIsKeptWholeInOnePlace)
{
    const std::pair<const char*, std::string> files[] = {
        { "a file the store will not hand to JUCE",
          R"(<!DOCTYPE x [<!ENTITY e "X">]><PROPERTIES><VALUE name="windowX" val="&e;"/></PROPERTIES>)" },
        { "a file JUCE cannot read", "windowX = 100 (written by hand)" },
    };

    for (const auto& [what, bytes] : files)
    {
        // Each round is a race of its own; a few of them meet its bad turns.
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE (juce::String (what) + ", round " + juce::String (round));
            write (bytes);
            startAtOnce();
            EXPECT_EQ (placesHolding (bytes), 1);
        }
    }
}

TEST_F (SeveralStartsTest, AFileWithAValueNoneOfThemKeepsIsCopiedOnce)
{
    const auto original = propertiesFile ({ { "windowX", "120" }, { "windowY", "80" }, { "hanging", "<R><?x?>_" } });
    write (original);
    startAtOnce();

    const auto kept = keptBeside();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (bytesOf (kept[0]), original);
}
