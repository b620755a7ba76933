#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support
{
inline bool makeNamedPipe (const juce::File& path)
{
    return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
}

inline bool isNamedPipe (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

// Runs the work on the calling thread while another thread watches the pipe:
// a writer can open a named pipe without waiting only while some reader has
// it open. Each such open is a reader that opened the pipe (and would have
// blocked there for good); closing the writer at once releases it, so the
// work always ends and the test learns what it did. True when the work never
// had the pipe open. The pipe is named by a path that the work does not move
// (a second link to it, say), so that it is found wherever the work puts it.
inline bool runsWithoutOpening (const juce::File& pipe, const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::atomic<bool> opened { false };

    std::thread watching ([&]
    {
        while (! done)
        {
            const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

            if (writer >= 0)
            {
                opened = true;
                ::close (writer);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    work();
    done = true;
    watching.join();
    return ! opened;
}
} // namespace testing_support
