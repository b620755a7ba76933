/*
 * Builds the plain-text support report from two sections. The first holds facts about the build,
 * the host, the audio set-up and the current preset and rate, read from the processor and from the
 * system. The second holds the realtime manager's queue count, its engine rate and its debug log.
 * Each section starts with its own heading, and each line is appended as "Label: value".
 * getDebugInfo joins the two sections under one title.
 */
#include "core/DebugReport.h"

#include "core/BuildDate.h"
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/RealtimeManager.h"
#include "core/SettingsManager.h"

#include <cmath>
#include <limits>

namespace
{
using constants::bypassThresholdHz;

juce::String yesNo (bool value)
{
    return value ? "Yes" : "No";
}

juce::String describeFormat (juce::AudioProcessor::WrapperType type)
{
    // Formats that have no name of their own here all report the same fallback text.
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:        return "VST";
        case juce::AudioProcessor::wrapperType_VST3:       return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return "AU";
        case juce::AudioProcessor::wrapperType_AAX:        return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
        default:                                           return "Unknown Format";
    }
}

// The facts about how this binary was compiled are read from the compiler, so
// that a report from a debug or differently configured build says so.
juce::String languageStandard()
{
    // This is the raw __cplusplus value, e.g. 201703 for C++17.
    return juce::String (static_cast<juce::int64> (__cplusplus));
}

juce::String buildType()
{
   #if defined (NDEBUG)
    return "Release";
   #else
    return "Debug";
   #endif
}

bool fastMath()
{
   #if defined (__FAST_MATH__)
    return true;
   #else
    return false;
   #endif
}

juce::String describeNaNHandling()
{
    // Under fast-math the compiler may assume there are no NaNs and fold these
    // tests away; the line shows whether that happened.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The text carries its own leading newline, so it is appended without a label. Each Yes means
    // that the test still saw the NaN. The isfinite test is negated so that Yes means the same
    // thing there too.
    return "\nNaN Detected: std::isnan " + yesNo (std::isnan (nan))
         + ", std::isfinite " + yesNo (! std::isfinite (nan))
         + ", x != x " + yesNo (nan != nan);
}

juce::String describeChannelLayout (const juce::AudioProcessor& processor)
{
    // Without input channels, the report does not ask for a layout of input bus 0.
    if (processor.getTotalNumInputChannels() == 0)
        return "Unknown Channel Layout";

    return processor.getChannelLayoutOfBus (true, 0).getDescription();
}

juce::String describeRate (float rateHz)
{
    // Rounds to whole hertz, so 4400.4 reads "4400 Hz".
    return juce::String (juce::roundToInt (rateHz)) + " Hz";
}

juce::String processorSection (PluginProcessor& processor)
{
    const auto hostFile = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    // Without the parameter the report shows 36000 Hz. That is at or above bypassThresholdHz, so
    // the bypass line also reads Yes.
    const auto rateHz = processor.rateParameter != nullptr ? processor.rateParameter->get() : 36000.0f;

    juce::String text ("-- Processor --");
    // The lines appear in the report in this order. Each atomic is loaded on its own, so the rate
    // and block-size values are separate reads. Architecture is the pointer width in bits, e.g.
    // 64.
    text << "\nBuilt: " << getBuildDateDescription()
         << "\nApplication: " << constants::productName
         << "\nVersion: " << constants::versionText()
         << "\nFormat: " << describeFormat (processor.wrapperType)
         << "\nOS: " << juce::SystemStats::getOperatingSystemName()
         << "\nDAW: " << juce::PluginHostType().getHostDescription()
         << "\nHost Path: " << hostFile.getFullPathName()
         << "\nHost File: " << hostFile.getFileNameWithoutExtension()
         << "\nIs Audacity: " << yesNo (isAudacityHost())
         << "\nIs Non Realtime: " << yesNo (processor.isNonRealtime())
         << "\nChannel Layout: " << describeChannelLayout (processor)
         << "\nSample Rate: " << juce::String (processor.sampleRate.load())
         << "\nPrepare To Play Samples Per Block: " << juce::String (processor.preparedBlockSize.load())
         << "\nCurrent Samples In Block: " << juce::String (processor.currentBlockSize.load())
         << "\nMax Samples Per Block: " << juce::String (processor.maxBlockSize.load())
         << "\nInput Channels: " << juce::String (processor.getTotalNumInputChannels())
         << "\nOutput Channels: " << juce::String (processor.getTotalNumOutputChannels())
         << "\nProcessor: " << juce::SystemStats::getCpuVendor()
         << "\nArchitecture: " << juce::String (static_cast<int> (sizeof (void*) * 8))
         << "\nRAM: " << juce::String (juce::SystemStats::getMemorySizeInMegabytes()) << " MB"
         << "\nJUCE: " << juce::SystemStats::getJUCEVersion().replace ("JUCE ", "")
         << "\nC++: " << languageStandard()
         << "\nBuild Type: " << buildType()
         << "\nFast Math: " << yesNo (fastMath())
         << describeNaNHandling()
         << "\nBuild Date: " << buildDateText()
         << "\nBuild Time: " << buildTimeText()
         << "\nInstance: " << SettingsManager::getValue (constants::instanceSettingKey())
         << "\nProduct: " << constants::productId()
         << "\nPreset Name: " << processor.getPresetState().getName()
         << "\nVaZe Rate: " << describeRate (rateHz)
         << "\nVaZe Bypass: " << yesNo (rateHz >= bypassThresholdHz);
    return text;
}

juce::String managerSection (PluginProcessor& processor)
{
    juce::String text ("-- Manager --");

    // With no manager, the section is only its heading.
    if (processor.realtimeManager == nullptr)
        return text;

    const auto& manager = *processor.realtimeManager;
    // The engine's current rate is reported beside the parameter's value and is judged against the
    // same bypass threshold.
    const auto engineRateHz = manager.engine.currentRate;

    text << "\nMessage Thread Queue Pending: " << juce::String (manager.messageThreadQueue.getPendingCount())
         << "\nVaZe Engine Rate: " << describeRate (engineRateHz)
         << "\nVaZe Engine Bypass: " << yesNo (engineRateHz >= bypassThresholdHz)
         << "\n\n-- Debug Log --";

    // An empty log gets a placeholder line, so the log section never ends on its heading.
    if (manager.debugLog.isNotEmpty())
        text << "\n" << manager.debugLog;
    else
        text << "\nNo log data available.";

    return text;
}
} // namespace

juce::String getDebugInfo (PluginProcessor& processor)
{
    // The processor section comes first, and a single newline separates it from the manager
    // section.
    return "Debug Info: \n\n" + processorSection (processor) + "\n" + managerSection (processor);
}
