#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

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
} // namespace standalone_testing

// The standalone program running as a process of its own, with HOME pointing
// at the given folder and whatever else the test adds to its environment.
// What it prints goes to a file, so that a program that prints much can never
// block on a pipe nobody reads. A program still running when this goes is
// killed.
class StandaloneProgram
{
public:
    StandaloneProgram (const juce::File& home, const juce::StringPairArray& extraEnvironment);
    ~StandaloneProgram();

    bool hasStarted() const { return pid > 0; }
    pid_t getPid() const { return pid; }

    // Whether the process still runs; reaps it when it has ended.
    bool isRunning();

    // Waits for the process to end, for at most the given time. Nothing when
    // it still runs; otherwise a description such as "exit status 0" or
    // "killed by signal 6".
    std::optional<juce::String> waitForExit (int timeoutMs);

    // Ends the process at once (SIGKILL) and reaps it.
    void kill();

    // Sends the process a signal, as a terminal or the system would.
    bool sendSignal (int signalNumber);

    // What the program printed so far.
    juce::String getOutput() const;

    static juce::String describe (int waitStatus);

private:
    juce::TemporaryFile output { ".log" };
    pid_t pid = -1;
    std::optional<juce::String> ending;

    JUCE_DECLARE_NON_COPYABLE (StandaloneProgram)
};
