// Writes the ad pictures that are built to cost a decoder far more than their
// size, and are too large to keep in the repository: the build runs it, and
// the ad_image target replays and fuzzes them beside its committed corpus.
//
//   vonta_fuzz_make_costly_pictures <folder>

#include "ads/AdImageDecoding.h"
#include "ads/AsyncImageFetcher.h"
#include "ads/TestImages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main (int argc, char** argv)
{
    // Exactly one argument, the output folder; anything else prints usage and fails.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }

    using namespace testing_support;
    // The largest side and byte count the fetcher allows, so the pictures are built at those
    // limits.
    constexpr int side = AsyncImageFetcher::maxImageSide;
    constexpr auto mostBytes = std::size_t (AsyncImageFetcher::maxImageBytes);

    // Each first element becomes the file name; the entries built at maxJpegScans or
    // maxWebPPrefixCodeGroups are paired with ones at one more, covering the limit and the first
    // value past it.
    const std::vector<std::pair<const char*, std::string>> pictures {
        { "jpeg-repeating-a-refinement-scan-4MiB", jpegRepeatingARefinementScan (side, side, mostBytes) },
        { "jpeg-repeating-a-refinement-scan-194KiB", jpegRepeatingARefinementScan (side, side, 194 * 1024) },
        { "jpeg-in-as-many-scans-as-allowed", progressiveJpegBytes (side, side, maxJpegScans) },
        { "jpeg-in-one-scan-more", progressiveJpegBytes (16, 16, maxJpegScans + 1) },
        { "webp-naming-65536-groups", webpWithPrefixCodeGroups (side, side, 65536, false) },
        { "webp-naming-4000-groups-of-long-codes", webpWithPrefixCodeGroups (side, side, 4000, true) },
        { "webp-naming-65536-groups-in-its-alpha", webpWithPrefixCodeGroupsInItsAlpha (1024, 1024, 65536) },
        { "webp-naming-as-many-groups-as-allowed", webpWithPrefixCodeGroups (side, side, maxWebPPrefixCodeGroups, true) },
        { "webp-naming-one-group-more", webpWithPrefixCodeGroups (132, 128, maxWebPPrefixCodeGroups + 1, true) },
        { "png-with-data-past-its-last-row-4MiB", pngWithDataPastItsLastRow (mostBytes) },
    };

    const std::filesystem::path folder (argv[1]);
    // Does nothing when the folder already exists.
    std::filesystem::create_directories (folder);

    for (const auto& [name, bytes] : pictures)
    {
        // Every picture must fit within maxImageBytes; one past it fails the run rather than being
        // written.
        if (bytes.size() > mostBytes)
        {
            std::fprintf (stderr, "%s is longer than a picture may be\n", name);
            return 1;
        }

        // trunc makes a file left by an earlier run be rewritten in full.
        std::ofstream file (folder / name, std::ios::binary | std::ios::trunc);

        // write returns the stream, which tests false on any failure, including a failed open.
        if (! file.write (bytes.data(), std::streamsize (bytes.size())))
        {
            std::fprintf (stderr, "cannot write %s\n", name);
            return 1;
        }
    }

    return 0;
}
