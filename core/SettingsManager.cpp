#include "core/SettingsManager.h"

#include "core/Constants.h"
#include "core/files/GuardedPropertiesFile.h"
#include "core/files/RegularFileReader.h"
#include "core/files/SettingsFileGuard.h"
#include "core/files/SettingsFileKeeper.h"

#include <exception>
#include <functional>
#include <map>
#include <mutex>

SettingsManager::SettingsManager()
{
    try
    {
        if (auto properties = openPropertiesFile())
        {
            const auto file = properties->getFile();

            // Written, whole, as the object goes (see GuardedPropertiesFile).
            if (file == juce::File() || ! file.existsAsFile())
                properties->setNeedsToBeSaved (true);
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

namespace
{
// Values whose write failed (a full disk, a folder that cannot be written for
// now). No settings object outlives a call, so they are held here for the
// rest of the process: read as set, and written with the next change or as
// the next store goes, so that a write that fails loses nothing.
struct UnsavedValues
{
    using Values = std::map<juce::String, juce::String>;

    std::mutex lock;
    std::map<juce::String, Values> byFile;

    // Those of the settings file as it is now named (a home changed
    // meanwhile has a file of its own); none is an empty set.
    static juce::String currentFile() { return SettingsManager::getOptions().getDefaultFile().getFullPathName(); }

    const Values* find()
    {
        const auto found = byFile.find (currentFile());
        return found != byFile.end() ? &found->second : nullptr;
    }
};

// Emptied as values are saved, so that a plug-in that is unloaded leaves
// nothing behind.
UnsavedValues& unsaved()
{
    static UnsavedValues values;
    return values;
}

// Writes the values not yet saved, with the one just set, if any; they stay
// held until a save succeeds.
void saveWithUnsaved (const juce::String& key, const juce::String& value)
{
    auto& held = unsaved();
    const std::lock_guard<std::mutex> lock (held.lock);

    auto values = held.find() != nullptr ? *held.find() : UnsavedValues::Values();

    if (key.isNotEmpty())
        values[key] = value;

    const auto saved = [&]
    {
        auto properties = SettingsManager::openPropertiesFile();

        if (properties == nullptr)
            return false;

        // The file keeps each value only if it reads back (see GuardedPropertiesFile).
        for (const auto& [heldKey, heldValue] : values)
            properties->setValue (heldKey, heldValue);

        return properties->save();
    }();

    if (saved || values.empty())
        held.byFile.erase (UnsavedValues::currentFile());
    else
        held.byFile[UnsavedValues::currentFile()] = values;
}
} // namespace

SettingsManager::~SettingsManager()
{
    try
    {
        const auto anyUnsaved = [] {
            auto& held = unsaved();
            const std::lock_guard<std::mutex> lock (held.lock);
            return held.find() != nullptr;
        }();

        if (anyUnsaved)
            saveWithUnsaved ({}, {});
    }
    catch (const std::exception&)
    {
    }
}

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

namespace
{
// The installation identifier goes into every ad request and view report as
// a parameter, and into the debug report on a line of its own: a short line
// of text, as the store makes it (36 characters).
bool acceptsInstallationId (const juce::String& value)
{
    constexpr int longestAccepted = 256;

    if (value.length() > longestAccepted)
        return false;

    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}
} // namespace

KnownSettings SettingsManager::knownSettings()
{
    // The scale reader takes any text, and anything but 1.5 is the normal size.
    return KnownSettings ({ { constants::instanceSettingKey(), acceptsInstallationId },
                            { constants::uiScaleSettingKey(), KnownSettings::acceptsAnything } });
}

std::unique_ptr<GuardedPropertiesFile> SettingsManager::openPropertiesFile()
{
    return openPropertiesFile (getOptions(), knownSettings());
}

std::unique_ptr<GuardedPropertiesFile> SettingsManager::openPropertiesFile (const juce::PropertiesFile::Options& options,
                                                                           const KnownSettings& known)
{
    try
    {
        // The file is read once, and everything here is decided on those
        // bytes, which are also the values: whatever stands at the path after
        // that is neither opened nor mixed in.
        const auto file = options.getDefaultFile();
        const auto read = RegularFileReader::read (file, static_cast<size_t> (SettingsFileGuard::maximumFileBytes));

       #if VONTA_TEST_HOOKS
        afterTheReadForTests (file);
       #endif

        auto properties = std::make_unique<GuardedPropertiesFile> (options, known, read);

        const auto neverSaving = [&]
        {
            auto readOnly = options;
            readOnly.doNotSave = true;
            readOnly.millisecondsBeforeSaving = -1;
            return std::make_unique<GuardedPropertiesFile> (readOnly, known, read);
        };

        // Something at the path that was not read (another form, a link that
        // leads nowhere, a file cut short, not XML, not readable by this user)
        // would be replaced by the first save with just what was set since:
        // it goes aside first, and the settings start again from defaults.
        // Where it cannot be moved, nothing is ever saved over it: no
        // settings at all for one refused outright, an empty set that never
        // saves for any other.
        if (! properties->isValidFile())
        {
            if (SettingsFileKeeper::moveAside (file))
                return properties;

            return SettingsFileGuard::refuses (read) ? nullptr : neverSaving();
        }

        if (properties->keepOnlyWhatReadsBack().isEmpty())
            return properties;

        // Nothing may be saved over the only copy of what the user had. The
        // copy holds the bytes that were read, so openers that read the same
        // file at once keep one copy of it between them.
        if (! SettingsFileKeeper::copyAside (file, read.bytes))
        {
            properties = neverSaving();
            properties->keepOnlyWhatReadsBack();
            return properties;
        }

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
        {
            auto& held = unsaved();
            const std::lock_guard<std::mutex> lock (held.lock);

            if (const auto* values = held.find())
                if (const auto found = values->find (key); found != values->end())
                    return found->second;
        }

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
        // An empty key stores nothing, but the file is still written.
        saveWithUnsaved (key, value);
    }
    catch (const std::exception&)
    {
    }
}

#if VONTA_TEST_HOOKS
void SettingsManager::setKeepingAsideFailsForTests (bool fails)
{
    SettingsFileKeeper::setFailsForTests (fails);
}

namespace
{
struct AfterTheRead
{
    std::mutex lock;
    std::function<void (const juce::File&)> action;
};

AfterTheRead& afterTheRead()
{
    static AfterTheRead hook;
    return hook;
}
} // namespace

void SettingsManager::setAfterTheReadForTests (std::function<void (const juce::File&)> action)
{
    auto& hook = afterTheRead();
    const std::lock_guard<std::mutex> lock (hook.lock);
    hook.action = std::move (action);
}

void SettingsManager::afterTheReadForTests (const juce::File& file)
{
    std::function<void (const juce::File&)> action;

    {
        auto& hook = afterTheRead();
        const std::lock_guard<std::mutex> lock (hook.lock);
        action = hook.action;
    }

    if (action)
        action (file);
}
#endif
