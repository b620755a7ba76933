// The settings file, which the user may edit by hand, read and written
// through the settings store.

#include "FuzzSupport.h"

#include "core/Constants.h"
#include "core/SettingsManager.h"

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
    fuzzing::check (SettingsManager::getValue ("fuzzKey") == "written", "a value written was not read back");

    // A store made on such a file keeps an installation identifier.
    const SettingsManager store;
    fuzzing::check (SettingsManager::getValue (constants::instanceSettingKey()).isNotEmpty(),
                    "the installation identifier is missing");
    return 0;
}
