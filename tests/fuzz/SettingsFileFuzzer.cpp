// The settings file, which the user may edit by hand, read and written
// through the settings store; and the same bytes as the settings file of JUCE's
// standalone application, read and written as that application does with the
// settings object the program hands it.

#include "FuzzSupport.h"

#include "core/Constants.h"
#include "core/SettingsFileGuard.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = SettingsManager::getOptions().getDefaultFile();
    const auto folder = file.getParentDirectory();

    // Files set aside by earlier inputs would pile up.
    folder.deleteRecursively();
    fuzzing::check (folder.createDirectory().wasOk(), "cannot create the settings folder");
    fuzzing::check (file.replaceWithData (data, size), "cannot write the settings file");

    SettingsManager::getValue (constants::instanceSettingKey());
    SettingsManager::getValue (constants::uiScaleSettingKey());

    SettingsManager::setValue ("fuzzKey", "written");

    if (SettingsManager::getValue ("fuzzKey") != "written")
    {
        // Only a value that would take the file over a cap is not stored.
        const juce::TemporaryFile grown (file);
        fuzzing::check (file.copyFileTo (grown.getFile()), "cannot copy the settings file");
        {
            juce::PropertiesFile properties (grown.getFile(), SettingsManager::getOptions());
            properties.setValue ("fuzzKey", "written");
            properties.save();
        }
        fuzzing::check (SettingsFileGuard::refuses (grown.getFile()), "a value written was not read back");
    }

    // A store made on such a file keeps an installation identifier.
    const SettingsManager store;
    fuzzing::check (SettingsManager::getValue (constants::instanceSettingKey()).isNotEmpty(),
                    "the installation identifier is missing");

    const auto appFile = StandaloneAppSettings::getOptions().getDefaultFile();

    for (const auto& earlier : appFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, appFile.getFileName() + "*"))
        earlier.deleteFile();

    fuzzing::check (appFile.getParentDirectory().createDirectory().wasOk(), "cannot create the application's settings folder");
    fuzzing::check (appFile.replaceWithData (data, size), "cannot write the application's settings file");

    // What JUCE's application does with it: parses its audio device value,
    // reads the others, and saves with a value of its own.
    const auto application = StandaloneAppSettings::open();

    for (const auto& key : application->getAllProperties().getAllKeys())
        application->getXmlValue (key);

    application->setValue ("windowX", 1);
    application->save();
    return 0;
}
