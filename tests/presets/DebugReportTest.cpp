/*
 * Checks the text that getDebugInfo builds from a PluginProcessor: the exact order and content of
 * every line, how rates are rounded and when bypass is reported, how bus layout and block sizes
 * read back after the host changes them, and that the instance setting, preset name, queued
 * message-thread work and debug log appear unaltered. Each test gets a fresh processor from the
 * fixture. The helpers rebuild the report on every call, so each check sees the processor's state
 * at that moment. valueOf finds the single line carrying a label and returns the rest of it.
 */
#include "core/BuildDate.h"
#include "core/Constants.h"
#include "core/DebugReport.h"
#include "core/PluginProcessor.h"
#include "core/RealtimeManager.h"
#include "core/SettingsManager.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
class DebugReportTest : public TemporaryHomeTest
{
protected:
    // Builds a new report on each call, so checks made after changing the processor see the new
    // values rather than a stale copy.
    juce::StringArray reportLines() { return juce::StringArray::fromLines (getDebugInfo (processor)); }

    // The value after a label, from the one line that starts with it.
    juce::String valueOf (const juce::String& label)
    {
        const auto lines = reportLines();
        juce::StringArray values;

        for (const auto& line : lines)
            if (line.startsWith (label))
                values.add (line.substring (label.length()));

        // A label that is missing or repeated fails here; with no match, values[0] is out of
        // range, which StringArray answers with an empty string rather than crashing.
        EXPECT_EQ (values.size(), 1) << label;
        return values[0];
    }

    void setRate (float hz)
    {
        // The parameter stores a normalised 0..1 value, so hertz are converted first and may not
        // round-trip exactly, which is why the parameter cases below avoid exact halves.
        processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (hz));
    }

    // The machine's memory as the kernel states it, independently of JUCE.
    static juce::String memoryInMegabytes()
    {
        juce::StringArray lines;
        // If the file cannot be read, lines stays empty and the function returns an empty string,
        // which then fails the RAM line.
        juce::File ("/proc/meminfo").readLines (lines);

        for (const auto& line : lines)
            if (line.startsWith ("MemTotal:"))
                return juce::String (line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024);

        return {};
    }

    PluginProcessor processor;
};
} // namespace

TEST_F (DebugReportTest, EveryLineInItsPlace)
{
    // An empty instance setting makes the "Instance: " line end right after its label.
    SettingsManager::setValue (constants::instanceSettingKey(), "");
    const auto hostFile = juce::File::getSpecialLocation (juce::File::hostApplicationPath);

    // Compared index by index against the report, so the order of these entries is part of what is
    // tested, not only their presence.
    const juce::StringArray expected {
        "Debug Info: ",
        "",
        "-- Processor --",
        "Built: " + getBuildDateDescription(),  // also accepted: the same a moment later
        "Application: Vonta Zira",
        "Version: " + constants::versionText(),
        "Format: Unknown Format",
        "OS: " + juce::SystemStats::getOperatingSystemName(),
        "DAW: " + juce::String (juce::PluginHostType().getHostDescription()),
        "Host Path: " + hostFile.getFullPathName(),
        "Host File: vonta_presets_tests",
        "Is Audacity: No",
        "Is Non Realtime: No",
        "Channel Layout: Stereo",
        "Sample Rate: 44100",
        "Prepare To Play Samples Per Block: 512",
        "Current Samples In Block: 512",
        "Max Samples Per Block: 512",
        "Input Channels: 2",
        "Output Channels: 2",
        "Processor: " + juce::SystemStats::getCpuVendor(),
        "Architecture: 64",
        "RAM: " + memoryInMegabytes() + " MB",
        "JUCE: v7.0.5",
        "C++: 201703",
       #if defined (NDEBUG)
        "Build Type: Release",
       #else
        "Build Type: Debug",
       #endif
        "Fast Math: No",
        "NaN Detected: std::isnan Yes, std::isfinite Yes, x != x Yes",
        "Build Date: " + buildDateText(),
        "Build Time: " + buildTimeText(),
        "Instance: ",
        "Product: " + constants::productId(),
        "Preset Name: Default Preset",
        "VaZe Rate: 36000 Hz",
        "VaZe Bypass: Yes",
        "-- Manager --",
        "Message Thread Queue Pending: 0",
        "VaZe Engine Rate: 36000 Hz",
        "VaZe Engine Bypass: Yes",
        "",
        "-- Debug Log --",
        "No log data available.",
    };

    // The build description is taken once before the report and once after; a report line equal to
    // the later one is skipped, so the test still passes if the description changes between the
    // two reads.
    const auto report = getDebugInfo (processor);
    const auto builtLater = "Built: " + getBuildDateDescription();
    // The report must use bare line feeds and carry no trailing break, so splitting it gives
    // exactly the expected number of lines.
    EXPECT_FALSE (report.endsWith ("\n"));
    EXPECT_FALSE (report.contains ("\r"));

    const auto lines = juce::StringArray::fromLines (report);
    // Fatal on a count mismatch so the loop below never indexes past the end of expected, and the
    // whole report is printed to show what differs.
    ASSERT_EQ (lines.size(), expected.size()) << report;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i] != builtLater)
        {
            EXPECT_EQ (lines[i], expected[i]) << "line " << i;
        }
    }
}

// Half-way rates round to the even neighbour: 700.5 gives 700, 701.5 gives 702. Bypass turns on
// once the rate reaches 35999.5, where the rounded value first reads 36000.
TEST_F (DebugReportTest, RatesAreRoundedHalfToEvenAndBypassStartsAt35999Point5)
{
    struct Case
    {
        float rateHz;
        const char* rate;
        const char* bypass;
    };

    // The engine keeps the rate exactly as given, so halves can be tried there.
    const Case engineCases[] = {
        { 700.5f, "700 Hz", "No" },       { 701.5f, "702 Hz", "No" },     { 8000.0f, "8000 Hz", "No" },
        { 35999.4f, "35999 Hz", "No" },   { 35999.5f, "36000 Hz", "Yes" }, { 35999.6f, "36000 Hz", "Yes" },
    };

    for (const auto& c : engineCases)
    {
        // Writes the engine's rate field directly, without the parameter, so the engine lines can
        // be tested apart from the parameter lines.
        processor.realtimeManager->engine.currentRate = c.rateHz;
        EXPECT_EQ (valueOf ("VaZe Engine Rate: "), c.rate) << c.rateHz;
        EXPECT_EQ (valueOf ("VaZe Engine Bypass: "), c.bypass) << c.rateHz;
    }

    // No exact halves here, because the normalised round trip in setRate may not land on them.
    const Case parameterCases[] = {
        { 700.0f, "700 Hz", "No" },
        { 8000.0f, "8000 Hz", "No" },
        { 35999.4f, "35999 Hz", "No" },
        { 35999.6f, "36000 Hz", "Yes" },
    };

    for (const auto& c : parameterCases)
    {
        setRate (c.rateHz);
        EXPECT_EQ (valueOf ("VaZe Rate: "), c.rate) << c.rateHz;
        EXPECT_EQ (valueOf ("VaZe Bypass: "), c.bypass) << c.rateHz;
    }
}

TEST_F (DebugReportTest, TheAudioSetUpIsTheHostsLatest)
{
    struct Case
    {
        const char* what;
        juce::AudioChannelSet input;
        const char* layout;
        const char* inputs;
    };

    // The layout and input count follow the input bus: a disabled input reads as an unknown layout
    // with 0 channels, while output stays stereo with 2.
    const Case cases[] = {
        { "mono in", juce::AudioChannelSet::mono(), "Mono", "1" },
        { "no input", juce::AudioChannelSet::disabled(), "Unknown Channel Layout", "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // A refused layout would leave the old one in place and make the checks below meaningless,
        // so refusal stops this case.
        ASSERT_TRUE (processor.setBusesLayout (layout));

        EXPECT_EQ (valueOf ("Channel Layout: "), c.layout);
        EXPECT_EQ (valueOf ("Input Channels: "), c.inputs);
        EXPECT_EQ (valueOf ("Output Channels: "), "2");
    }

    // Both calls announce 48000 Hz and 256 samples. Three block-size lines then read 256, but
    // "Current Samples In Block" keeps 512, so that line is not taken from either call.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    EXPECT_EQ (valueOf ("Sample Rate: "), "48000");
    EXPECT_EQ (valueOf ("Prepare To Play Samples Per Block: "), "256");
    EXPECT_EQ (valueOf ("Current Samples In Block: "), "512");
    EXPECT_EQ (valueOf ("Max Samples Per Block: "), "256");
}

TEST_F (DebugReportTest, TheStateAndTheLogAreShownAsTheyAre)
{
    // Whatever string is stored under the instance key appears verbatim after the label.
    SettingsManager::setValue (constants::instanceSettingKey(), "install-42");
    processor.restorePresetState (PresetState (false, "Crunch"));
    processor.realtimeManager->debugLog = "first entry\nsecond entry";

    // Queued work that the message thread has not run yet (nothing pumps the
    // message loop here, so it stays queued).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (processor.realtimeManager->messageThreadQueue.push ([] {}));

    // The three pushes stay queued because no message loop runs in the test, so the report counts
    // all of them.
    EXPECT_EQ (valueOf ("Message Thread Queue Pending: "), "3");

    EXPECT_EQ (valueOf ("Instance: "), "install-42");
    EXPECT_EQ (valueOf ("Preset Name: "), "Crunch");
    // The log is appended last, after a blank line and its header, with its own line break kept
    // and nothing added after it.
    EXPECT_TRUE (getDebugInfo (processor).endsWith ("\n\n-- Debug Log --\nfirst entry\nsecond entry"));
}
