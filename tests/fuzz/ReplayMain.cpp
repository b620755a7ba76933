// Runs a fuzz target over every file of its corpus once, in name order, without
// libFuzzer: the test builds use it so that any input once found stays mended.

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);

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

    for (const auto& input : inputs)
    {
        std::ifstream stream (input, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        std::fprintf (stderr, "Running %s (%zu bytes)\n", input.string().c_str(), bytes.size());
        LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
    }

    fuzzing::endEnvironment();
    std::printf ("Replayed %zu inputs without a fault\n", inputs.size());
    return 0;
}
