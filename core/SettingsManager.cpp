#include "core/SettingsManager.h"

#include "core/Constants.h"
#include "core/SettingsFileGuard.h"

#include <atomic>
#include <exception>

SettingsManager::SettingsManager()
{
    try
    {
        if (auto properties = openPropertiesFile())
        {
            const auto file = properties->getFile();

            if (file == juce::File() || ! file.existsAsFile())
                properties->save();
        }

        // Ad requests need a stable installation identifier; one is made the
        // first time any settings store finds none.
        if (getValue (constants::instanceSettingKey()).isEmpty())
            setValue (constants::instanceSettingKey(), juce::Uuid().toDashedString());
    }
    catch (const std::exception&)
    {
    }
}

SettingsManager::~SettingsManager() = default;

juce::PropertiesFile::Options SettingsManager::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = constants::productName;
    options.filenameSuffix = constants::settingsFileSuffix();
   #if JUCE_LINUX || JUCE_BSD
    // JUCE would put the file straight into the home folder; the desktop
    // convention on Linux is the user's configuration folder.
    options.folderName = ".config/" + constants::settingsFolderName();
   #else
    options.folderName = constants::settingsFolderName();
   #endif
    options.osxLibrarySubFolder = constants::settingsLibrarySubfolder();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::PropertiesFile> SettingsManager::openPropertiesFile()
{
    return openPropertiesFile (getOptions());
}

std::unique_ptr<juce::PropertiesFile> SettingsManager::openPropertiesFile (const juce::PropertiesFile::Options& options)
{
    try
    {
        // JUCE reads the file as soon as the object exists, so one that is not
        // worth reading must be out of the way first. It is kept aside like
        // an unreadable one, and the settings start again from defaults; if
        // it cannot be moved, no settings at all rather than JUCE reading it.
        const auto file = options.getDefaultFile();

        if (SettingsFileGuard::refuses (file) && ! setAsideFile (file))
            return nullptr;

        auto properties = std::make_unique<juce::PropertiesFile> (options);

        // Saving hands every value to JUCE's parser, so a value that it could
        // not take would hang or crash the next save (and the standalone
        // program parses its audio set-up on start). The file's text passing
        // the guard says nothing about its values, which are escaped there.
        // Only such a value is dropped; the file as it was stays beside.
        const auto refused = keysOfRefusedValues (*properties);

        if (refused.isEmpty())
            return properties;

        if (! keepCopyAside (file))
        {
            // Nothing may be saved over the only copy of what the user had.
            auto readOnly = options;
            readOnly.doNotSave = true;
            readOnly.millisecondsBeforeSaving = -1;
            properties = std::make_unique<juce::PropertiesFile> (readOnly);
        }

        for (const auto& key : refused)
            properties->removeValue (key);

        properties->save();
        return properties;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

juce::String SettingsManager::getValue (const juce::String& key)
{
    try
    {
        if (auto properties = openPropertiesFile())
            return properties->getValue (key, {});
    }
    catch (const std::exception&)
    {
    }

    return {};
}

void SettingsManager::setValue (const juce::String& key, const juce::String& value)
{
    try
    {
        auto properties = openPropertiesFile();

        if (properties == nullptr)
            return;

        if (! setAsideUnreadableFile (*properties))
            return;

        // An empty key stores nothing, but the file is still written; so does
        // a value that the save could not hand to the parser.
        if (key.isNotEmpty() && ! SettingsFileGuard::refusesValue (value))
        {
            const auto hadKey = properties->containsKey (key);
            const auto previous = properties->getValue (key);
            properties->setValue (key, value);

            // A value that takes the file over a cap would have the whole
            // file kept aside at the next read, by this or any other instance:
            // it is not stored.
            if (wouldBeRefused (*properties))
            {
                if (hadKey)
                    properties->setValue (key, previous);
                else
                    properties->removeValue (key);
            }
        }

        properties->save();
    }
    catch (const std::exception&)
    {
    }
}

// Saving over a file that did not parse would replace whatever the user had
// with just the one new key. Keep the old file beside the new one instead, and
// write nothing when it cannot be kept.
bool SettingsManager::setAsideUnreadableFile (juce::PropertiesFile& properties)
{
    const auto file = properties.getFile();

    if (properties.isValidFile() || ! file.existsAsFile())
        return true;

    return setAsideFile (file);
}

// The text that JUCE's save writes for these values, looked at before it is
// written: every value is parsed, one that is XML kept as elements.
bool SettingsManager::wouldBeRefused (juce::PropertiesFile& properties)
{
    juce::XmlElement document ("PROPERTIES");
    const auto& all = properties.getAllProperties();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", all.getAllKeys()[i]);

        if (auto xml = juce::parseXML (all.getAllValues()[i]))
            element->addChildElement (xml.release());
        else
            element->setAttribute ("val", all.getAllValues()[i]);
    }

    const auto text = document.toString();
    return SettingsFileGuard::refuses (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::StringArray SettingsManager::keysOfRefusedValues (juce::PropertiesFile& properties)
{
    juce::StringArray keys;
    const auto& all = properties.getAllProperties();

    for (int i = 0; i < all.size(); ++i)
        if (SettingsFileGuard::refusesValue (all.getAllValues()[i]))
            keys.add (all.getAllKeys()[i]);

    return keys;
}

namespace
{
#if VONTA_TEST_HOOKS
std::atomic<bool>& keepingAsideFailsForTests()
{
    static std::atomic<bool> fails { false };
    return fails;
}

bool keepingAsideFails() { return keepingAsideFailsForTests(); }
#else
constexpr bool keepingAsideFails() { return false; }
#endif
} // namespace

#if VONTA_TEST_HOOKS
void SettingsManager::setKeepingAsideFailsForTests (bool fails)
{
    keepingAsideFailsForTests() = fails;
}
#endif

juce::File SettingsManager::asideFileFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
}

bool SettingsManager::setAsideFile (const juce::File& file)
{
    return ! keepingAsideFails() && file.moveFileTo (asideFileFor (file));
}

bool SettingsManager::keepCopyAside (const juce::File& file)
{
    return ! keepingAsideFails() && file.copyFileTo (asideFileFor (file));
}
