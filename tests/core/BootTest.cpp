/*
 * Checks the state a newly constructed PluginProcessor is in, whether it is built on the test's
 * own thread or on another one. It also checks that its booting flag clears once, no sooner than
 * about a second later, on the message thread, and it checks the Audacity host detection.
 * expectBootedState is the one list of expected values shared by both construction tests, and the
 * processor tests run under the TemporaryHomeTest fixture.
 */
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
// Adds nothing of its own; the processor tests take their setup and teardown from
// TemporaryHomeTest.
class BootTest : public TemporaryHomeTest
{
};

// Right after construction, bootComplete and isBooting are both true: booting is cleared later by
// the timer, not by the constructor.
void expectBootedState (PluginProcessor& processor)
{
    EXPECT_TRUE (processor.bootComplete.load());
    EXPECT_TRUE (processor.isBooting.load());
    EXPECT_FALSE (processor.isPlaying.load());
    EXPECT_EQ (processor.numChannels.load(), 2);
    EXPECT_EQ (processor.sampleRate.load(), 44100.0f);
    EXPECT_EQ (processor.preparedBlockSize.load(), 512);
    EXPECT_EQ (processor.currentBlockSize.load(), 512);
    EXPECT_EQ (processor.maxBlockSize.load(), 512);
    EXPECT_FALSE (processor.resetRequested.load());
    EXPECT_FALSE (processor.adVisible.load());
    EXPECT_FALSE (processor.eulaDialogRequested.load());
    EXPECT_FALSE (processor.savePresetDialogRequested.load());
    EXPECT_FALSE (processor.audacityResetRequested.load());
    EXPECT_EQ (processor.stateChangeCounter.load(), 0);
    ASSERT_NE (processor.rateParameter, nullptr);
    EXPECT_EQ (processor.rateParameter->get(), 36000.0f);
    EXPECT_FALSE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
    EXPECT_NE (processor.realtimeManager, nullptr);

    // The host may save the state at once, from any thread.
    const auto cached = juce::parseXML (processor.getCachedInternalStateXml());
    // ASSERT stops the test here so a failed parse is never dereferenced on the next line.
    ASSERT_NE (cached, nullptr);
    EXPECT_TRUE (cached->hasTagName ("InternalState"));
}
} // namespace

TEST_F (BootTest, ConstructionLeavesTheProcessorBooted)
{
    PluginProcessor processor;
    expectBootedState (processor);
}

TEST_F (BootTest, ConstructionOffTheMessageThreadLeavesTheSameState)
{
    std::unique_ptr<PluginProcessor> processor;
    // Stands in for a host that creates the plug-in on its own thread; joining before the checks
    // makes every write done during construction visible to this thread.
    std::thread hostThread ([&processor] { processor = std::make_unique<PluginProcessor>(); });
    hostThread.join();

    ASSERT_NE (processor, nullptr);
    expectBootedState (*processor);

    // Its one-second timer still fires on the message thread.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! processor->isBooting.load(); }, 5000));
}

TEST_F (BootTest, TheBootingFlagClearsOnceAfterAboutOneSecond)
{
    // Read before construction, so the measured span covers the whole time from the timer's start
    // to the clearing.
    const auto constructed = juce::Time::getMillisecondCounterHiRes();
    PluginProcessor processor;
    EXPECT_TRUE (processor.isBooting.load());

    // A busy machine may clear it late, never early: the wait is for the flag
    // itself, and only the lower bound on when it cleared is checked.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! processor.isBooting.load(); }, 30000))
        << "the booting flag was still set 30 s after construction";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - constructed, 950.0);

    // Nothing sets it again.
    processor.isBooting.exchange (true);
    // Runs the message loop for longer than another full second, so a timer that cleared the flag
    // again would have done so by the check below.
    testing_support::pumpFor (1300);
    EXPECT_TRUE (processor.isBooting.load());
}

// Matching ignores case and finds "audacity" anywhere in the path, directories included. That
// covers the Windows path and "/home/user/audacity-build/host", while "capacity" does not match.
// In the mount case, the mount directory spells "Audaci" and only the later "audacity" matches.
TEST (AudacityHost, RecognisesAudacityByItsPath)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "", false },
        { "/usr/bin/audacity", true },
        { "/usr/bin/Audacity", true },
        { "/opt/AUDACITY/bin/AUDACITY", true },
        { "/usr/bin/audacity-3.4", true },
        { "/tmp/.mount_AudacixQz/bin/audacity", true },
        { "/Applications/Audacity.app/Contents/MacOS/Wrapper", true },
        { "/home/user/audacity-build/host", true },
        { "C:\\Program Files\\audacity\\host.exe", true },
        { "/usr/bin/reaper", false },
        { "/usr/bin/ardour8", false },
        { "/opt/Bitwig Studio/bitwig-studio", false },
        { "/usr/bin/capacity", false },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (isAudacityHostPath (path), expected) << path;
}

TEST (AudacityHost, TheTestProgramIsNotAudacity)
{
    // Asks about the running executable, which is this test program.
    EXPECT_FALSE (isAudacityHost());
}
