/*
 * Starts a private Xvfb server before main through a static object, learns its display number over
 * a pipe, and points DISPLAY at it. The server is stopped when the program ends. Any step that
 * fails leaves a message in failure instead of throwing. problem and isInUse pass that message to
 * the tests, and isInUse also checks that JUCE's primary display has the server's size.
 */
#include "SmallDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class XvfbServer
{
public:
    XvfbServer()
    {
        int fds[2];
        if (pipe (fds) != 0)
        {
            failure = "no pipe for the display number";
            return;
        }

        const auto screen = std::to_string (small_display::width) + "x" + std::to_string (small_display::height) + "x24";
        // The descriptor number of the pipe's write end is passed to Xvfb, which writes the
        // display number there.
        const auto displayFd = std::to_string (fds[1]);

        pid = fork();
        if (pid == 0)
        {
            // The server goes with the test program, however that ends.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            // The standard streams go to /dev/null, so the server's output does not mix with the
            // test output.
            const auto devNull = open ("/dev/null", O_RDWR);
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            execlp ("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
                    "-nolisten", "tcp", "-noreset", static_cast<char*> (nullptr));
            // Reached only if exec fails. _exit skips the static destructors and atexit handlers
            // the child inherited, including this object's.
            _exit (127);
        }

        // The parent drops its write end before reading. If the server dies, the pipe closes and
        // the read sees end of file instead of waiting out the deadline.
        close (fds[1]);

        // pid is -1 here when fork failed. The write end is already closed in either case.
        if (pid < 0)
        {
            close (fds[0]);
            failure = "Xvfb could not be started";
            return;
        }

        // Xvfb writes its display number once it accepts connections.
        const auto number = readLine (fds[0], std::chrono::seconds (60));
        close (fds[0]);

        if (number.empty())
        {
            failure = "Xvfb gave no display number within 60 s";
            return;
        }

        // A line of "99" makes DISPLAY ":99". The last argument replaces any value already set.
        setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    ~XvfbServer()
    {
        // Only a started child is stopped. waitpid reaps it, so the server is gone by the time the
        // program ends.
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    std::string failure;

private:
    // Reads one byte at a time up to the newline, recomputing the remaining time before each poll
    // so the whole line shares one deadline. An interrupted poll or read is retried. A timeout, an
    // error or end of file all give an empty string, which the constructor treats as failure.
    static std::string readLine (int fd, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;

        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return {};

            pollfd p { fd, POLLIN, 0 };
            const auto ready = poll (&p, 1, (int) left);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};

            char c = 0;
            const auto got = read (fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {}; // the server ended without a number

            if (c == '\n')
                return line;
            line += c;
        }
    }

    pid_t pid = -1;
};

XvfbServer server;
} // namespace

namespace small_display
{
juce::String problem()
{
    return juce::String (server.failure);
}
::testing::AssertionResult isInUse()
{
    if (const auto whatWentWrong = problem(); whatWentWrong.isNotEmpty())
        return ::testing::AssertionFailure() << whatWentWrong;

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return ::testing::AssertionFailure() << "no primary display";

    // Rectangle<int> (width, height) sits at the origin, so the user area must be exactly 0, 0 at
    // 1024 x 768.
    if (display->userArea != juce::Rectangle<int> (width, height))
        return ::testing::AssertionFailure() << "the primary display is " << display->userArea.toString()
                                             << ", not the small display of this program's own";

    return ::testing::AssertionSuccess();
}
} // namespace small_display
