#include "ProgramWindow.h"
#include "StandaloneProgram.h"
#include "support/NamedPipe.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using testing_support::TemporaryHomeTest;

using standalone_testing::exitDeadlineMs;
using standalone_testing::programTitle;
using standalone_testing::QuitSignal;
using standalone_testing::windowDeadlineMs;

namespace
{
// Whether the kernel has the process ignore the signal.
bool ignores (pid_t pid, int signalNumber)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask = status.fromFirstOccurrenceOf ("\nSigIgn:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    return mask.isNotEmpty() && ((mask.getHexValue64() >> (signalNumber - 1)) & 1) != 0;
}

class QuitSignalsTest : public TemporaryHomeTest,
                        public ::testing::WithParamInterface<QuitSignal>
{
};
} // namespace

// The program is held where the application has gone and the process ends,
// the last stretch of a quit, while a second signal comes: a logout that
// sends SIGTERM twice, say.
TEST_P (QuitSignalsTest, ASecondSignalChangesNothingOnceAQuitIsUnderWay)
{
    const auto hold = home().getChildFile ("hold");
    ASSERT_TRUE (testing_support::makeNamedPipe (hold));

    juce::StringPairArray environment;
    environment.set ("VONTA_TEST_HOLD_AT_END", hold.getFullPathName());

    StandaloneProgram program (home(), environment);
    ASSERT_TRUE (program.hasStarted());

    ProgramWindow window;
    ASSERT_TRUE (window.waitUntilShown (program.getPid(), programTitle, [&] { return program.isRunning(); }, windowDeadlineMs))
        << "Its output:\n" << program.getOutput();

    ASSERT_TRUE (program.sendSignal (SIGTERM));

    // The program holds with the pipe open to read, and a writer opens a
    // pipe without waiting only while a reader has it.
    int writer = -1;
    program.waitUntil ([&]
    {
        writer = ::open (hold.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }, exitDeadlineMs);

    ASSERT_GE (writer, 0) << "the program never reached the end of its quit\nIts output:\n" << program.getOutput();

    // A signal whose action is to end the process ends it before kill returns.
    EXPECT_TRUE (program.sendSignal (GetParam().number));
    ::close (writer);

    const auto ending = program.waitForExit (exitDeadlineMs);
    ASSERT_TRUE (ending.has_value()) << "still running " << exitDeadlineMs / 1000 << " s after the quit";
    EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program.getOutput();
}

// As a background job of a script, or under nohup, is started.
TEST_P (QuitSignalsTest, ASignalIgnoredWhenTheProgramStartedStaysIgnored)
{
    const auto signalNumber = GetParam().number;
    StandaloneProgram program (home(), {}, { signalNumber });
    ASSERT_TRUE (program.hasStarted());

    ProgramWindow window;
    ASSERT_TRUE (window.waitUntilShown (program.getPid(), programTitle, [&] { return program.isRunning(); }, windowDeadlineMs))
        << "Its output:\n" << program.getOutput();

    // The window shows once the program has set what it does on each signal.
    EXPECT_TRUE (ignores (program.getPid(), signalNumber));

    // An ignored signal is dropped as it is sent.
    ASSERT_TRUE (program.sendSignal (signalNumber));
    EXPECT_TRUE (program.isRunning());

    const auto ending = program.closeByItsWindow (window);
    ASSERT_TRUE (ending.has_value()) << "the program did not end once its window was closed";
    EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program.getOutput();
}

INSTANTIATE_TEST_SUITE_P (Signals, QuitSignalsTest, ::testing::ValuesIn (standalone_testing::quitSignals),
                          [] (const ::testing::TestParamInfo<QuitSignal>& quitSignal) { return std::string (quitSignal.param.name); });
