#include "core/SettingsManager.h"

#include "core/Constants.h"
#include "core/XmlInputGuard.h"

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
        // JUCE parses the file as soon as the object exists, so a file that
        // the XML guard refuses must be out of the way first. It is kept aside
        // like an unreadable one, and the settings start again from defaults.
        const auto file = options.getDefaultFile();

        if (XmlInputGuard::refusesFile (file))
            setAsideFile (file);

        auto properties = std::make_unique<juce::PropertiesFile> (options);

        // Saving hands every value to JUCE's parser (to keep one that looks
        // like XML as elements), so a value that the guard refuses would hang
        // or crash the next save. The file's text passing the guard says
        // nothing about its values: there they are escaped, and a binary file
        // holds them as they are. Such a file is kept aside the same way.
        if (holdsRefusedValue (*properties))
        {
            properties.reset();
            setAsideFile (file);
            properties = std::make_unique<juce::PropertiesFile> (options);

            // It could not be moved: no settings at all rather than a save
            // that never returns.
            if (holdsRefusedValue (*properties))
                return nullptr;
        }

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

        setAsideUnreadableFile (*properties);

        // An empty key stores nothing, but the file is still written; so does
        // a value that the save could not hand to the parser.
        if (key.isNotEmpty() && XmlInputGuard::isSafeToParse (value))
            properties->setValue (key, value);

        properties->save();
    }
    catch (const std::exception&)
    {
    }
}

// Saving over a file that did not parse would replace whatever the user had
// with just the one new key. Keep the old file beside the new one instead.
void SettingsManager::setAsideUnreadableFile (juce::PropertiesFile& properties)
{
    const auto file = properties.getFile();

    if (properties.isValidFile() || ! file.existsAsFile())
        return;

    setAsideFile (file);
}

bool SettingsManager::holdsRefusedValue (juce::PropertiesFile& properties)
{
    for (const auto& value : properties.getAllProperties().getAllValues())
        if (! XmlInputGuard::isSafeToParse (value))
            return true;

    return false;
}

void SettingsManager::setAsideFile (const juce::File& file)
{
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable")
                           .getNonexistentSibling (false);
    file.moveFileTo (aside);
}
