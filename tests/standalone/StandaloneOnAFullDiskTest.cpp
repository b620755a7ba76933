#include "ProgramWindow.h"
#include "StandaloneProgram.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"
#include "support/SettingsFileBytes.h"
#include "support/ShortWrites.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>

using settings_testing::bytesOf;
using settings_testing::namesIn;
using settings_testing::propertiesFile;
using testing_support::ShortWrites;
using testing_support::TemporaryHomeTest;

using standalone_testing::windowDeadlineMs;
using standalone_testing::programTitle;
namespace
{

// One page left: every file the program writes is cut there.
constexpr rlim_t roomLeft = 4096;

using StandaloneOnAFullDiskTest = TemporaryHomeTest;

// Both settings files hold more than the disk has room for: the plug-in's
// writes its installation identifier as it starts, the program's own is
// written as it closes.
TEST_F (StandaloneOnAFullDiskTest, SettingsFilesTheProgramCannotWriteWholeStayAsTheyWere)
{
    const auto largeValue = "/" + juce::String::repeatedString ("x", 5200);
    const auto pluginFile = SettingsManager::getOptions().getDefaultFile();
    const auto programFile = StandaloneAppSettings::getOptions().getDefaultFile();

    const auto pluginBytes = propertiesFile ({ { constants::uiScaleSettingKey(), "1.5" }, { "other", largeValue } });
    const auto programBytes = propertiesFile ({ { "lastStateFile", largeValue }, { "windowX", "120" }, { "windowY", "80" } });

    for (const auto& [file, bytes] : { std::make_pair (pluginFile, pluginBytes), std::make_pair (programFile, programBytes) })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    const auto pluginFolderBefore = namesIn (pluginFile.getParentDirectory());
    const auto programFolderBefore = namesIn (programFile.getParentDirectory());

    // The limit goes with the program it starts; the test's own is put back.
    std::optional<StandaloneProgram> program;
    {
        const ShortWrites shortWrites (roomLeft);
        ASSERT_TRUE (shortWrites.isInPlace());
        program.emplace (home(), juce::StringPairArray());
    }
    ASSERT_TRUE (program->hasStarted());

    ProgramWindow window;
    ASSERT_TRUE (window.waitUntilShown (program->getPid(), programTitle, [&] { return program->isRunning(); }, windowDeadlineMs))
        << "Its output:\n" << program->getOutput();

    const auto ending = program->closeByItsWindow (window);
    ASSERT_TRUE (ending.has_value()) << "the program did not end once its window was closed";
    EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program->getOutput();

    EXPECT_EQ (bytesOf (pluginFile), pluginBytes);
    EXPECT_EQ (bytesOf (programFile), programBytes);
    EXPECT_EQ (namesIn (pluginFile.getParentDirectory()), pluginFolderBefore);
    EXPECT_EQ (namesIn (programFile.getParentDirectory()), programFolderBefore);
}
} // namespace
