// The settings file, which the user may edit by hand, read and written
// through the settings store; and the same bytes as the settings file of JUCE's
// standalone application, read as that application reads it at start, and
// written as it writes it when it closes. Whatever either file holds once
// written must read back.

#include "FuzzSupport.h"

#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/files/RegularFileReader.h"
#include "core/files/SettingsFileGuard.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void writeInput (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    // Files kept aside by earlier inputs would pile up.
    for (const auto& earlier : file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                         file.getFileName() + "*"))
        earlier.deleteRecursively();

    fuzzing::check (file.getParentDirectory().createDirectory().wasOk(), "cannot create a settings folder");
    fuzzing::check (file.replaceWithData (data, size), "cannot write a settings file");
}

void checkReadsBack (const juce::File& file, const char* what)
{
    fuzzing::check (! file.exists() || ! SettingsFileGuard::refuses (file), what);
}

// A file the guard lets through gives the store no more values than the cap:
// it takes every child whose name matches VALUE in any case.
void checkValuesWithinTheCap (const juce::File& file)
{
    const auto read = RegularFileReader::read (file, static_cast<size_t> (SettingsFileGuard::maximumFileBytes));
    const auto xml = SettingsFileGuard::parse (read.bytes.getData(), read.bytes.getSize());

    if (! read.wasRead() || xml == nullptr)
        return;

    int values = 0;

    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("VALUE"))
            ++values;

    fuzzing::check (values <= SettingsFileGuard::maximumKeys, "the guard let through more values than the store may take");
}

// The plug-in: what the editor, the ad requests and the debug report read,
// what the scale setting writes, and a store made on such a file.
void readAsThePluginsFile (const std::uint8_t* data, std::size_t size)
{
    const auto file = SettingsManager::getOptions().getDefaultFile();
    writeInput (file, data, size);
    checkValuesWithinTheCap (file);

    SettingsManager::getValue (constants::instanceSettingKey());
    SettingsManager::getValue (constants::uiScaleSettingKey());
    checkReadsBack (file, "the plug-in's file, once read, would not read back");

    SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");
    fuzzing::check (SettingsManager::getValue (constants::uiScaleSettingKey()) == "1.5", "the UI scale was not stored");

    // A key the plug-in does not know is stored unless the file, with it,
    // would be over a cap.
    SettingsManager::setValue ("fuzzKey", "written");
    checkReadsBack (file, "the plug-in's file, once written, would not read back");

    if (SettingsManager::getValue ("fuzzKey") != "written")
    {
        const juce::TemporaryFile grown (file);
        fuzzing::check (file.copyFileTo (grown.getFile()), "cannot copy the settings file");
        {
            juce::PropertiesFile properties (grown.getFile(), SettingsManager::getOptions());
            properties.setValue ("fuzzKey", "written");
            properties.save();
        }
        fuzzing::check (SettingsFileGuard::refuses (grown.getFile()), "a value that fits was not stored");
    }

    const SettingsManager store;
    fuzzing::check (SettingsManager::getValue (constants::instanceSettingKey()).isNotEmpty(),
                    "the installation identifier is missing");
    fuzzing::check (SettingsManager::getValue (constants::uiScaleSettingKey()) == "1.5", "the UI scale was lost");
}

// What JUCE's standalone window and its plug-in holder read at start, as
// they read it.
void readAsTheStandaloneWindowDoes (juce::PropertiesFile& settings, PluginProcessor& processor)
{
    juce::MemoryBlock state;

    if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // The device manager's reading of its set-up.
    if (auto setup = settings.getXmlValue ("audioSetup"))
    {
        if (setup->hasTagName ("DEVICESETUP"))
        {
            setup->getStringAttribute ("audioDeviceName");
            setup->getStringAttribute ("deviceType");
            setup->getIntAttribute ("audioDeviceBufferSize");
            setup->getDoubleAttribute ("audioDeviceRate");
            juce::BigInteger channels;
            channels.parseString (setup->getStringAttribute ("audioDeviceInChans", "11"), 2);
            channels.parseString (setup->getStringAttribute ("audioDeviceOutChans", "11"), 2);

            for (auto* midi : setup->getChildWithTagNameIterator ("MIDIINPUT"))
                midi->getStringAttribute ("identifier");
        }
    }

    settings.getBoolValue ("shouldMuteInput", true);

    // The window's placement on a display.
    constexpr int unset = -100;
    const auto x = settings.getIntValue ("windowX", unset);
    const auto y = settings.getIntValue ("windowY", unset);

    if (x != unset && y != unset)
    {
        const juce::Rectangle<int> display (0, 0, 1920, 1080);
        const juce::Rectangle<int> window (x, y, 742, 446);
        display.getIntersection (window).getWidth();
        juce::jlimit (display.getX(), juce::jmax (display.getX(), display.getRight() - window.getWidth()), x);
        juce::jlimit (display.getY(), juce::jmax (display.getY(), display.getBottom() - window.getHeight()), y);
    }

    // Only the file chooser reads the last state file, when asked.
    if (const auto last = settings.getValue ("lastStateFile"); last.isNotEmpty())
        juce::File (last).getParentDirectory();
}

void readAsTheStandaloneProgramsFile (const std::uint8_t* data, std::size_t size, PluginProcessor& processor)
{
    const auto file = StandaloneAppSettings::getOptions().getDefaultFile();
    writeInput (file, data, size);

    juce::MemoryBlock closingState;
    {
        const auto settings = StandaloneAppSettings::open();
        readAsTheStandaloneWindowDoes (*settings, processor);

        // What it writes when it closes.
        processor.getStateInformation (closingState);
        settings->setValue ("filterState", closingState.toBase64Encoding());
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        settings->setValue ("audioSetup", &setup);
        settings->setValue ("shouldMuteInput", true);
        settings->setValue ("windowX", 240);
        settings->setValue ("windowY", 180);
    }

    checkReadsBack (file, "the standalone program's file, once written, would not read back");

    const auto reread = StandaloneAppSettings::open();
    fuzzing::check (reread->getValue ("filterState") == closingState.toBase64Encoding(), "the plug-in state was lost");
    fuzzing::check (reread->getIntValue ("windowX") == 240 && reread->getIntValue ("windowY") == 180,
                    "the window position was lost");
    fuzzing::check (reread->getXmlValue ("audioSetup") != nullptr, "the audio set-up was lost");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readAsThePluginsFile (data, size);

    // One processor serves every input, as the standalone program has one;
    // each input's state is restored into it afresh.
    static auto* processor = []
    {
        auto* made = new PluginProcessor();
        fuzzing::deleteAtExit ([made] { delete made; });
        return made;
    }();

    readAsTheStandaloneProgramsFile (data, size, *processor);
    return 0;
}
