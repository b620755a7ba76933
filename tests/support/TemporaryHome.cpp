/*
 * Saves HOME, or the fact that it was unset, then points it at a new folder with a unique name
 * under the temp directory. The destructor restores or unsets HOME and deletes the folder with
 * everything in it.
 */
#include "support/TemporaryHome.h"

#include <cstdlib>

namespace testing_support
{
TemporaryHome::TemporaryHome()
{
    if (const char* current = std::getenv ("HOME"))
    {
        previousHome = juce::String::fromUTF8 (current);
        hadPreviousHome = true;
    }

    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("vonta-home-" + juce::Uuid().toString());
    folder.createDirectory();
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadPreviousHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    folder.deleteRecursively();
}
} // namespace testing_support
