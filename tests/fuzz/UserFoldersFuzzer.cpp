// The list of the user's folders in ~/.config/user-dirs.dirs, which names
// where presets and screenshots go.

#include "FuzzSupport.h"

#include "core/files/UserFolders.h"

static_assert (VONTA_FUZZ_MAX_LEN >= UserFolders::maximumFileBytes, "the longest input is shorter than the file can be");

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();

    // Folders for the seeds to name, so that a find is taken as well as refused.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    fuzzing::check (home.getChildFile ("Docs").createDirectory().wasOk(), "cannot create a folder");
    fuzzing::check (home.getChildFile ("Desk").createDirectory().wasOk(), "cannot create a folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > UserFolders::maximumFileBytes)
        return 0;

    const auto text = UserFolders::textOf (fuzzing::toBlock (data, size));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const auto* key : { "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR" })
    {
        const auto fallback = home.getChildFile ("Documents");
        const auto folder = UserFolders::parse (text, home, key, fallback);
        fuzzing::check (folder == fallback || folder.isDirectory(), "the folder found is no folder");
    }

    return 0;
}
