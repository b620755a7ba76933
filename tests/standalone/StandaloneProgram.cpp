/*
 * Starts the standalone program with posix_spawn and tracks it until it ends. The environment is
 * built first, any signals to be ignored are set in the test just around the spawn, and output
 * goes to the temporary log file. isRunning polls with WNOHANG and records the ending once; after
 * that it always returns false. waitForExit, waitUntil and closeByItsWindow poll it every 20 ms.
 * kill, which the destructor also calls, sends SIGKILL and then waits for the process.
 */
#include "StandaloneProgram.h"

#include "ProgramWindow.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

StandaloneProgram::StandaloneProgram (const juce::File& home, const juce::StringPairArray& extraEnvironment,
                                      std::initializer_list<int> ignoredSignals)
{
    // The test's own environment (DISPLAY above all), with HOME and the
    // test's additions in place of whatever they held.
    juce::StringArray overridden { "HOME" };
    overridden.addArray (extraEnvironment.getAllKeys());

    std::vector<std::string> entries;

    for (char** e = environ; *e != nullptr; ++e)
    {
        const auto entry = juce::String::fromUTF8 (*e);

        // The key is the text before the first '='. Entries for HOME or any added key are dropped
        // so that each appears only once, in the values appended below.
        if (! overridden.contains (entry.upToFirstOccurrenceOf ("=", false, false)))
            entries.push_back (*e);
    }

    entries.push_back ("HOME=" + home.getFullPathName().toStdString());

    for (const auto& key : extraEnvironment.getAllKeys())
        entries.push_back ((key + "=" + extraEnvironment[key]).toStdString());

   #ifdef VONTA_STANDALONE_SANITIZER_FILES
    // In a sanitizer build the program judges its run as the test programs
    // judge theirs, with the same suppressions (a timer JUCE frees only when
    // it fires is no leak of ours, and a program quit soon after it starts
    // leaves one); options the test was given, or adds, still win.
    const std::pair<const char*, const char*> sanitizerOptions[] = {
        { "ASAN_OPTIONS", "detect_leaks=1:intercept_tls_get_addr=0" },
        { "LSAN_OPTIONS", "suppressions=" VONTA_STANDALONE_SANITIZER_FILES "/lsan.supp:print_suppressions=0" },
        { "UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:suppressions=" VONTA_STANDALONE_SANITIZER_FILES "/ubsan.supp" }
    };

    for (const auto& [name, options] : sanitizerOptions)
        if (std::getenv (name) == nullptr && ! extraEnvironment.containsKey (name))
            entries.push_back (std::string (name) + "=" + options);
   #endif

    // These pointers point into the strings held by entries, which must stay unchanged until the
    // spawn. The final nullptr ends the list, as posix_spawn requires.
    std::vector<char*> environment;

    for (auto& entry : entries)
        environment.push_back (entry.data());

    environment.push_back (nullptr);

    std::string program = VONTA_STANDALONE_PROGRAM;
    std::string outputPath = output.getFile().getFullPathName().toStdString();
    // argv holds only the program path as argv[0], ended by nullptr.
    char* arguments[] = { program.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input comes from /dev/null, so the program can never read the test's terminal.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child runs the file actions in order, so stderr is duplicated from the log file opened
    // just above.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // Started in the home folder, so that nothing it might write beside
    // itself lands in the build tree.
    posix_spawn_file_actions_addchdir_np (&actions, home.getFullPathName().toRawUTF8());

    // A signal ignored is ignored in the program started, unless it sets
    // otherwise; the test's own ones are put back at once.
    std::vector<std::pair<int, struct sigaction>> previousActions;

    for (const auto signalNumber : ignoredSignals)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};

        if (::sigaction (signalNumber, &ignore, &previous) == 0)
            previousActions.emplace_back (signalNumber, previous);
    }

    // If any sigaction call failed, nothing is spawned and pid stays -1, so hasStarted reports
    // false. The restore loop still runs for the signals that were changed.
    if (previousActions.size() != ignoredSignals.size()
        || posix_spawn (&pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
        pid = -1;

    for (const auto& [signalNumber, previous] : previousActions)
        ::sigaction (signalNumber, &previous, nullptr);

    posix_spawn_file_actions_destroy (&actions);
}

StandaloneProgram::~StandaloneProgram()
{
    kill();
}

juce::String StandaloneProgram::describe (int waitStatus)
{
    // For example, exit(0) gives "exit status 0" and an abort gives "killed by signal 6".
    if (WIFEXITED (waitStatus))
        return "exit status " + juce::String (WEXITSTATUS (waitStatus));

    if (WIFSIGNALED (waitStatus))
        return "killed by signal " + juce::String (WTERMSIG (waitStatus));

    return "wait status " + juce::String (waitStatus);
}

bool StandaloneProgram::isRunning()
{
    // Once the ending is recorded, the process has been reaped, so its pid must not be waited on
    // again.
    if (pid <= 0 || ending.has_value())
        return false;

    int status = 0;
    const auto result = ::waitpid (pid, &status, WNOHANG);

    // A result of 0 means the child exists but has not ended. A wait cut short by a signal tells
    // nothing either way, so the process is still counted as running.
    if (result == 0 || (result < 0 && errno == EINTR))
        return true;

    // Any other failure, such as the child having been reaped elsewhere, is still recorded, so
    // later calls stop polling.
    ending = result == pid ? describe (status) : juce::String ("lost (waitpid failed)");
    return false;
}

std::optional<juce::String> StandaloneProgram::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (isRunning())
    {
        // With a timeout of 0, a running process gets one check and nullopt comes back at once.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return ending;
}

bool StandaloneProgram::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        // The condition is checked before the process, so a condition that already holds returns
        // true even after an exit. An ended process returns false before the time is up.
        if (! isRunning() || juce::Time::getMillisecondCounter() - start >= (juce::uint32) timeoutMs)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

std::optional<juce::String> StandaloneProgram::closeByItsWindow (ProgramWindow& window)
{
    std::optional<juce::String> ending;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) standalone_testing::exitDeadlineMs;

    // Each round clicks and then waits up to clickAgainAfterMs. With 60000 and 5000, that makes
    // about twelve clicks, and the last wait may run past the deadline.
    while (! ending && juce::Time::getMillisecondCounter() < deadline)
    {
        window.clickCloseButton();
        ending = waitForExit (standalone_testing::clickAgainAfterMs);
    }

    return ending;
}

void StandaloneProgram::kill()
{
    if (! isRunning())
        return;

    ::kill (pid, SIGKILL);

    int status = 0;

    // SIGKILL cannot be caught, so this blocking wait ends. It is retried only when interrupted.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    ending = describe (status);
}

bool StandaloneProgram::sendSignal (int signalNumber)
{
    // This returns false for a process that has already ended, without sending anything to its
    // pid.
    return isRunning() && ::kill (pid, signalNumber) == 0;
}

juce::String StandaloneProgram::getOutput() const
{
    return output.getFile().loadFileAsString();
}
