// Runs a fuzz target over every file of its corpus once, in name order, without
// libFuzzer: the test builds use it so that any input once found stays mended.
//
//   vonta_fuzz_<target> [-timeout=<seconds>] <corpus folder or file> ...
//
// As under libFuzzer, -timeout bounds each input: one that runs longer ends
// the replay with a failure at once, so that an input that hangs fails the test
// well before the test's own limit instead of idling (and growing) until then.

#include "FuzzSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Ends the process when one input runs longer than its time.
class InputTimeLimit
{
public:
    explicit InputTimeLimit (int seconds) : limit (seconds)
    {
        if (limit.count() > 0)
            watcher = std::thread ([this] { watch(); });
    }

    ~InputTimeLimit()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        changed.notify_all();

        if (watcher.joinable())
            watcher.join();
    }

    void starting (const std::string& name)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = name;
            ++started;
        }

        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        unsigned long long seen = 0;

        for (;;)
        {
            changed.wait (lock, [&] { return finished || started != seen; });

            if (finished)
                return;

            seen = started;

            if (! changed.wait_for (lock, limit, [&] { return finished || started != seen; }))
            {
                std::fprintf (stderr, "Timeout: %s ran for more than %lld seconds\n",
                              current.c_str(), static_cast<long long> (limit.count()));
                std::fflush (stderr);
                std::_Exit (70);
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string current;
    unsigned long long started = 0;
    bool finished = false;
    std::thread watcher;
};
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    int secondsPerInput = 0;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        const std::string timeoutOption ("-timeout=");

        if (argument.rfind (timeoutOption, 0) == 0)
        {
            secondsPerInput = std::atoi (argument.c_str() + timeoutOption.size());
            continue;
        }

        const std::filesystem::path path (argument);

        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (std::filesystem::is_regular_file (path))
        {
            inputs.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "No such corpus: %s\n", argv[i]);
            return 1;
        }
    }

    std::sort (inputs.begin(), inputs.end());

    if (inputs.empty())
    {
        std::fprintf (stderr, "The corpus is empty\n");
        return 1;
    }

    LLVMFuzzerInitialize (&argc, &argv);

    {
        InputTimeLimit timeLimit (secondsPerInput);

        for (const auto& input : inputs)
        {
            std::ifstream stream (input, std::ios::binary);
            const std::string bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

            std::fprintf (stderr, "Running %s (%zu bytes)\n", input.string().c_str(), bytes.size());
            timeLimit.starting (input.string());
            LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
        }
    }

    fuzzing::endEnvironment();
    std::printf ("Replayed %zu inputs without a fault\n", inputs.size());
    return 0;
}
