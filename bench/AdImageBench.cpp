// What decoding one ad picture costs the worker thread, for the costliest
// pictures within the reply's limits (4 MiB, 2048 pixels a side) that each
// decoder still shows, and for those built to cost far more, which are
// refused or read only as far as their pixels: CPU time per decode, and the
// most memory the process held during a decode beyond what it held before
// (peak_MiB; the picture's bytes were already held).
// Run it in a release build; its figures bound what a picture may cost.
#include "ads/AdImageDecoding.h"
#include "ads/AsyncImageFetcher.h"
#include "ads/TestImages.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <malloc.h>

namespace
{
using namespace testing_support;

constexpr int side = AsyncImageFetcher::maxImageSide;
constexpr auto mostBytes = std::size_t (AsyncImageFetcher::maxImageBytes);

// A field of /proc/self/status, in kiB.
long statusKiB (const std::string& field)
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::stol (line.substr (field.size() + 1));

    return -1;
}

// Since Linux 4.0 a process may set its own peak back to what it holds now.
bool resetPeak()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
    return clear.good();
}

const std::string& picture (const std::string& name)
{
    static const std::map<std::string, std::function<std::string()>> makers {
        { "jpeg baseline 2048", [] { return jpegBytes (side, side, juce::Colour (0xFF2080C0u)); } },
        { "jpeg in as many scans as allowed 2048", [] { return progressiveJpegBytes (side, side, maxJpegScans); } },
        { "jpeg repeating a refinement scan 4MiB", [] { return jpegRepeatingARefinementScan (side, side, mostBytes); } },
        { "png 2048", [] { return pngBytes (side, side, juce::Colour (0xFF2080C0u)); } },
        { "png with data past its last row 4MiB", [] { return pngWithDataPastItsLastRow (mostBytes); } },
        { "gif 1900 uncompressed", []
          {
              std::vector<std::uint8_t> indices (1900 * 1900);

              for (size_t i = 0; i < indices.size(); ++i)
                  indices[i] = std::uint8_t (i * 7 % 251);

              return encodedGif (1900, 1900, { juce::Colours::red, juce::Colours::green }, indices, true);
          } },
        { "webp lossy noise 1400", [] { return noiseWebpBytes (1400, 1400, false); } },
        { "webp lossless noise 1000", [] { return noiseWebpBytes (1000, 1000, true); } },
        { "webp naming as many groups as allowed 2048", [] { return webpWithPrefixCodeGroups (side, side, maxWebPPrefixCodeGroups, true); } },
        { "webp naming 65536 groups 2048", [] { return webpWithPrefixCodeGroups (side, side, 65536, false); } },
        { "webp naming 4000 groups of long codes 2048", [] { return webpWithPrefixCodeGroups (side, side, 4000, true); } },
    };

    static std::map<std::string, std::string> made;

    if (made.count (name) == 0)
        made[name] = makers.at (name)();

    return made[name];
}

void decode (benchmark::State& state, const std::string& name)
{
    const auto& bytes = picture (name);

    if (bytes.size() > mostBytes)
    {
        state.SkipWithError ("the picture is longer than a reply may be");
        return;
    }

    long peakKiB = 0;
    bool shown = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        malloc_trim (0);
        const auto before = statusKiB ("VmRSS");
        const auto measured = resetPeak();
        state.ResumeTiming();

        const auto image = decodeAdImage (bytes.data(), bytes.size(), side);
        benchmark::DoNotOptimize (image);

        state.PauseTiming();
        shown = image.isValid();

        if (measured)
            peakKiB = std::max (peakKiB, statusKiB ("VmHWM") - before);

        state.ResumeTiming();
    }

    state.counters["bytes"] = double (bytes.size());
    state.counters["peak_MiB"] = double (peakKiB) / 1024.0;
    state.counters["shown"] = shown ? 1 : 0;
}
} // namespace

#define VONTA_PICTURE(name) BENCHMARK_CAPTURE (decode, name, std::string (name))->Unit (benchmark::kMillisecond)

VONTA_PICTURE ("jpeg baseline 2048");
VONTA_PICTURE ("jpeg in as many scans as allowed 2048");
VONTA_PICTURE ("jpeg repeating a refinement scan 4MiB");
VONTA_PICTURE ("png 2048");
VONTA_PICTURE ("png with data past its last row 4MiB");
VONTA_PICTURE ("gif 1900 uncompressed");
VONTA_PICTURE ("webp lossy noise 1400");
VONTA_PICTURE ("webp lossless noise 1000");
VONTA_PICTURE ("webp naming as many groups as allowed 2048");
VONTA_PICTURE ("webp naming 65536 groups 2048");
VONTA_PICTURE ("webp naming 4000 groups of long codes 2048");

int main (int argc, char** argv)
{
    // JUCE's own encoders make some of the pictures.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
