#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sys/types.h>

class ProgramWindow;

namespace standalone_testing
{
// Generous for a loaded machine (or a sanitizer build): the window normally
// shows in well under a second, and the program ends as soon as it is closed.
constexpr int windowDeadlineMs = 60000;
constexpr int exitDeadlineMs = 60000;

// A click that came before the program was ready to take it is given again
// after this long.
constexpr int clickAgainAfterMs = 5000;

inline const juce::String programTitle = "Vonta Zira";

// The signals that end the program as closing its window does.
struct QuitSignal
{
    const char* name;
    int number;
};

inline const QuitSignal quitSignals[] = { { "SIGINT", SIGINT }, { "SIGTERM", SIGTERM }, { "SIGHUP", SIGHUP } };

inline void PrintTo (const QuitSignal& quitSignal, std::ostream* out)
{
    *out << quitSignal.name;
}
} // namespace standalone_testing

// The standalone program running as a process of its own, with HOME pointing
// at the given folder and whatever else the test adds to its environment,
// started with the given signals ignored as a script's background job or
// nohup starts it.
// What it prints goes to a file, so that a program that prints much can never
// block on a pipe nobody reads. A program still running when this goes is
// killed.
class StandaloneProgram
{
public:
    StandaloneProgram (const juce::File& home, const juce::StringPairArray& extraEnvironment,
                       std::initializer_list<int> ignoredSignals = {});
    ~StandaloneProgram();

    bool hasStarted() const { return pid > 0; }
    pid_t getPid() const { return pid; }

    // Whether the process still runs; reaps it when it has ended.
    bool isRunning();

    // Waits for the process to end, for at most the given time. Nothing when
    // it still runs; otherwise a description such as "exit status 0" or
    // "killed by signal 6".
    std::optional<juce::String> waitForExit (int timeoutMs);

    // Waits until the condition holds, for at most the given time and only
    // while the process runs. Returns whether it held.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

    // Ends the process at once (SIGKILL) and reaps it.
    void kill();

    // Sends the process a signal, as a terminal or the system would.
    bool sendSignal (int signalNumber);

    // What the program printed so far.
    juce::String getOutput() const;

    static juce::String describe (int waitStatus);

    // Closes the program as a user does, by the close button of its window,
    // clicked again while it runs on; waits for it to end as waitForExit does.
    std::optional<juce::String> closeByItsWindow (ProgramWindow& window);

private:
    juce::TemporaryFile output { ".log" };
    pid_t pid = -1;
    std::optional<juce::String> ending;

    JUCE_DECLARE_NON_COPYABLE (StandaloneProgram)
};
