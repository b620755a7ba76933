#include "core/StandaloneAppSettings.h"

#include "core/SettingsManager.h"

#include <limits>

namespace
{
// The plug-in's state, as JUCE's MemoryBlock writes it: the number of bytes,
// a dot, then six bits a character. JUCE's reader makes a block of the size
// the number says before it reads a character (a negative or huge number is
// a failed allocation that ends the program), so the number must be the one
// its characters make.
bool acceptsPluginState (const juce::String& value)
{
    static const juce::String encodingCharacters (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");

    const auto dot = value.indexOfChar ('.');

    // Nothing the reader restores from (it needs the dot), nothing lost.
    if (dot < 0)
        return true;

    const auto digits = value.substring (0, dot);
    const auto characters = value.substring (dot + 1);

    // Nine digits hold any block that fits in the file, and cannot overflow.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789")
        || ! characters.containsOnly (encodingCharacters))
        return false;

    const auto numBytes = digits.getLargeIntValue();
    return characters.length() == (numBytes * 8 + 5) / 6;
}

// The window's position: JUCE reads it as a whole number and works out the
// window's edges from it, which a number near the ends of the integer range
// would overflow. No display is a million pixels away.
bool acceptsWindowPosition (const juce::String& value)
{
    return KnownSettings::readsAsNumberWithin (value, 1000000);
}

// The mute choice: any whole number JUCE's reader can hold.
bool acceptsMuteChoice (const juce::String& value)
{
    return KnownSettings::readsAsNumberWithin (value, std::numeric_limits<int>::max());
}

// The last state file: only the file chooser starts from it, and JUCE takes a
// path that does not start at the root or a home folder as a mistake.
bool acceptsStateFile (const juce::String& value)
{
    return value.isEmpty() || value.startsWithChar ('/') || value.startsWithChar ('~');
}
} // namespace

juce::PropertiesFile::Options StandaloneAppSettings::getOptions()
{
    // As JUCE's standalone application sets them up for itself.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    // Only where it matters: the plug-in's own folder names must not be
    // readable in its binaries, and this one is also the settings store's.
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "";
   #endif
    return options;
}

KnownSettings StandaloneAppSettings::knownSettings()
{
    // The audio set-up is XML, which the store's own look at every value
    // covers; the device manager then picks rates and buffer sizes from the
    // device's own lists and clamps channels to what the device has.
    return KnownSettings ({ { "filterState", acceptsPluginState },
                            { "audioSetup", KnownSettings::acceptsAnything },
                            { "shouldMuteInput", acceptsMuteChoice },
                            { "windowX", acceptsWindowPosition },
                            { "windowY", acceptsWindowPosition },
                            { "lastStateFile", acceptsStateFile } });
}

std::unique_ptr<juce::PropertiesFile> StandaloneAppSettings::open()
{
    if (auto properties = SettingsManager::openPropertiesFile (getOptions(), knownSettings()))
        return properties;

    // No file behind it: JUCE neither reads nor saves one.
    return std::make_unique<juce::PropertiesFile> (juce::File(), getOptions());
}
