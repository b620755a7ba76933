#include "core/files/UserFolders.h"

#include "core/files/RegularFileReader.h"

namespace
{
juce::File find (const char* key, const char* fallbackName, juce::File::SpecialLocationType elsewhere)
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE names the file from the home folder alone, not from XDG_CONFIG_HOME;
    // the folders found must be the ones JUCE would find.
    juce::ignoreUnused (elsewhere);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto fallback = home.getChildFile (fallbackName);
    const auto read = RegularFileReader::read (home.getChildFile (".config/user-dirs.dirs"), UserFolders::maximumFileBytes);

    if (! read.wasRead())
        return fallback;

    return UserFolders::parse (UserFolders::textOf (read.bytes), home, key, fallback);
   #else
    juce::ignoreUnused (key, fallbackName);
    return juce::File::getSpecialLocation (elsewhere);
   #endif
}
} // namespace

juce::File UserFolders::documents()
{
    return find ("XDG_DOCUMENTS_DIR", "Documents", juce::File::userDocumentsDirectory);
}

juce::File UserFolders::desktop()
{
    return find ("XDG_DESKTOP_DIR", "Desktop", juce::File::userDesktopDirectory);
}

juce::String UserFolders::textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}

juce::File UserFolders::parse (const juce::String& text, const juce::File& home, const juce::String& key,
                               const juce::File& fallback)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& each : lines)
    {
        const auto line = each.trimStart();

        if (! line.startsWith (key))
            continue;

        const auto named = line.replace ("$HOME", home.getFullPathName())
                               .fromFirstOccurrenceOf ("=", false, false)
                               .trim()
                               .unquoted();

        // A name that is not absolute is taken from the working folder, as
        // JUCE takes it, without the complaint its debug build logs.
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (named);

        if (named.isNotEmpty() && folder.isDirectory())
            return folder;
    }

    return fallback;
}
