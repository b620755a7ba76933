#include "ProgramWindow.h"
#include "StandaloneProgram.h"
#include "core/files/SettingsFileGuard.h"
#include "support/FileModesApply.h"
#include "support/SettingsFileBytes.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using settings_testing::bytesOf;
using testing_support::FileModesApply;
using testing_support::TemporaryHomeTest;

using standalone_testing::windowDeadlineMs;
using standalone_testing::exitDeadlineMs;
using standalone_testing::clickAgainAfterMs;
using standalone_testing::programTitle;
using standalone_testing::QuitSignal;
namespace
{

constexpr auto maximumFileBytes = SettingsFileGuard::maximumFileBytes;


// The values JUCE's standalone program writes on every close (the audio
// set-up too, but only where it found a device).
const juce::StringArray valuesWrittenOnClose { "filterState", "windowX", "windowY", "shouldMuteInput" };

// Where a file given in the application's settings puts the window; on any
// screen the suite uses.
constexpr int givenWindowX = 120;
constexpr int givenWindowY = 80;

// The plug-in's state as the program writes it with the plug-in's defaults.
const std::string defaultState =
    "286.VMjLgTQ....O+fWarAhckI2bo8la8HRLt.iHfTlai8FYo41Y8HRUTYTK3HxO9.BOPwTUGkjSSQUPTUDH1Ulbyk1at0iHwHhO"
    "7.UXxEVakQWYxMEcgQWYfXWYxMWZu4VOhDiH9viUgoUYTIWYkAhckI2bo8la8HRLh.hbgQWYHoWOhLiMv.CLt.iHu3COu.UXxEVa"
    "kQWYxMEcgQWY9vSRtQWYx4VXrMEcgQWYfXWYxMWZu4VOhDiH9vCTxU1bkQGUxUVYfXWYxMWZu4VOhDiHfj1bPIWYyUFcDklbzkWO"
    "h.iHf.mbkMWYz4TXsUVOhPTYlEVcrQGHPIWYyUFch7hO77RRtQWYx4VXrMEcgQWY9vyKPwTUGkjSSQUPTUjO..";

const std::string xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string valueLine (const std::string& name, const std::string& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
}

std::string propertiesFile (const std::string& lines)
{
    return xmlHeader + "<PROPERTIES>\n" + lines + "</PROPERTIES>\n";
}

// The application's settings with the plug-in's state given, as JUCE writes
// them (184 bytes with the broken states below).
std::string applicationFileWithState (const std::string& state)
{
    return propertiesFile (valueLine ("filterState", state)
                           + valueLine ("windowX", std::to_string (givenWindowX))
                           + valueLine ("windowY", std::to_string (givenWindowY)));
}

// All the application writes where it finds no audio device, as it writes it.
std::string fullApplicationFile()
{
    return propertiesFile (valueLine ("filterState", defaultState)
                           + valueLine ("windowX", std::to_string (givenWindowX))
                           + valueLine ("windowY", std::to_string (givenWindowY))
                           + valueLine ("audioSetup", "")
                           + valueLine ("shouldMuteInput", "1"));
}

// A file of the given size: the lines given, then one value the program does
// not know whose text is made of the given piece, repeated, then 'x's.
std::string applicationFileOfSize (size_t size, const std::string& lines, const std::string& piece)
{
    const auto frame = propertiesFile (lines + valueLine ("notes", ""));
    std::string padding;

    while (frame.size() + padding.size() + piece.size() <= size)
        padding += piece;

    padding.append (size - frame.size() - padding.size(), 'x');
    return propertiesFile (lines + valueLine ("notes", padding));
}

std::string manyValues (int count)
{
    std::string lines;

    for (int i = 0; i < count; ++i)
        lines += valueLine ("note" + std::to_string (i), "1");

    return propertiesFile (lines);
}

const std::string givenInstallationId = "0b6f1c9e-4d2a-4c8e-9a57-3e2d1f0c8b7a";

// The plug-in's own settings with one value of many newlines, as a hand or
// another program writes them: real newline characters, each of which JUCE
// writes back as five. The plug-in writes the one of its values that the
// file lacks at its first start (a new installation identifier, the normal
// scale), and so rewrites the file.
std::string pluginFileWithNewlines (bool withInstallationId, bool withScale)
{
    return propertiesFile ((withInstallationId ? valueLine ("installationId", givenInstallationId) : std::string())
                           + (withScale ? valueLine ("uiScale", "1.5") : std::string())
                           + valueLine ("notes", std::string (60000, '\n')));
}

enum class Target
{
    applicationFile, // JUCE's standalone program's own: ~/.config/Vonta Zira.settings
    pluginFile       // the plug-in's: ~/.config/Quenlarde DSP/Vonta Zira.settings
};

enum class Form
{
    none,
    bytes,
    namedPipe,
    unreadableBytes, // mode 000
    bytesInReadOnlyFolder
};

// What the program leaves after its first run.
enum class Outcome
{
    read,         // read as it is: nothing beside, its values in place
    valueDropped, // a copy beside as it was; the file keeps its other values
    keptAside,    // kept beside as it was; a fresh file in its place
    fitted,       // within every cap, the known values in place; a copy beside if anything had to go
    leftAsItWas   // byte for byte as it was, nothing beside
};

struct Row
{
    const char* name;
    Target target;
    Form form;
    std::string bytes;
    Outcome outcome;

    // Values that the file must hold after the first run.
    std::map<juce::String, juce::String> kept;
};

// The name alone: the bytes can be a quarter of a megabyte.
void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

const std::map<juce::String, juce::String> givenWindowPosition {
    { "windowX", juce::String (givenWindowX) },
    { "windowY", juce::String (givenWindowY) }
};

std::vector<Row> rows()
{
    const auto escapedNewlines = applicationFileOfSize (261800, valueLine ("windowX", std::to_string (givenWindowX))
                                                                    + valueLine ("windowY", std::to_string (givenWindowY)),
                                                         "&#10;");
    const auto full = fullApplicationFile();

    return {
        { "NoFilesAtAll", Target::applicationFile, Form::none, {}, Outcome::read, {} },

        { "StateWithANegativeLength", Target::applicationFile, Form::bytes,
          applicationFileWithState ("-5.VMjLgTQ"), Outcome::valueDropped, givenWindowPosition },
        { "StateWithAHugeLength", Target::applicationFile, Form::bytes,
          applicationFileWithState ("3000000000.VMjLgTQ"), Outcome::valueDropped, givenWindowPosition },
        { "WindowPositionFarOffAnyScreen", Target::applicationFile, Form::bytes,
          propertiesFile (valueLine ("filterState", defaultState) + valueLine ("windowX", "99999999999")
                          + valueLine ("windowY", std::to_string (givenWindowY))),
          Outcome::valueDropped, { { "filterState", juce::String (defaultState) } } },

        { "NamedPipeForTheApplicationFile", Target::applicationFile, Form::namedPipe, {}, Outcome::keptAside, {} },
        { "NamedPipeForThePluginFile", Target::pluginFile, Form::namedPipe, {}, Outcome::keptAside, {} },

        { "ApplicationFileAtTheByteCap", Target::applicationFile, Form::bytes,
          applicationFileOfSize ((size_t) maximumFileBytes, valueLine ("windowX", std::to_string (givenWindowX))
                                                                + valueLine ("windowY", std::to_string (givenWindowY)), "x"),
          Outcome::fitted, givenWindowPosition },
        { "ApplicationFileNearTheByteCapInEscapedText", Target::applicationFile, Form::bytes,
          escapedNewlines, Outcome::fitted, givenWindowPosition },
        { "ApplicationFileNearTheValueCap", Target::applicationFile, Form::bytes,
          manyValues (998), Outcome::fitted, {} },
        { "PluginFileWithoutAnIdentifierThatGrowsOverTheByteCapWhenWritten", Target::pluginFile, Form::bytes,
          pluginFileWithNewlines (false, true), Outcome::fitted, { { "uiScale", "1.5" } } },
        { "PluginFileWithoutAScaleThatGrowsOverTheByteCapWhenWritten", Target::pluginFile, Form::bytes,
          pluginFileWithNewlines (true, false), Outcome::fitted,
          { { "installationId", juce::String (givenInstallationId) }, { "uiScale", "1" } } },

        { "ApplicationFileCutShort", Target::applicationFile, Form::bytes,
          full.substr (0, full.size() / 2), Outcome::keptAside, {} },
        { "ApplicationFileOfPlainText", Target::applicationFile, Form::bytes,
          "These are not settings.\nJust a note.\n", Outcome::keptAside, {} },
        { "ApplicationFileWithAnUnclosedElement", Target::applicationFile, Form::bytes,
          "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>", Outcome::keptAside, {} },
        { "ApplicationFileThatCannotBeRead", Target::applicationFile, Form::unreadableBytes,
          full, Outcome::keptAside, {} },

        { "BinaryApplicationFileInAReadOnlyFolder", Target::applicationFile, Form::bytesInReadOnlyFolder,
          std::string ("PROP\x01\0\0\0windowX\0" "100\0", 20), Outcome::leftAsItWas, {} },
        { "OversizedApplicationFileInAReadOnlyFolder", Target::applicationFile, Form::bytesInReadOnlyFolder,
          applicationFileOfSize ((size_t) maximumFileBytes + 1, valueLine ("windowX", "100"), "x"),
          Outcome::leftAsItWas, {} },
    };
}

// Compared here rather than in an expectation, which would print a quarter
// of a megabyte.
bool holds (const juce::File& file, const std::string& bytes)
{
    return bytesOf (file) == bytes;
}

bool isNamedPipe (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// The values of a settings file as JUCE reads them; nothing for a file that
// is not a settings file. Only a regular file is opened: a pipe would block.
std::optional<std::map<juce::String, juce::String>> valuesOf (const juce::File& file)
{
    if (! isRegularFile (file))
        return std::nullopt;

    const auto document = juce::parseXML (file.loadFileAsString());

    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return std::nullopt;

    std::map<juce::String, juce::String> values;

    for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
        values[value->getStringAttribute ("name")] = value->getFirstChildElement() != nullptr
                                                         ? value->getFirstChildElement()->toString()
                                                         : value->getStringAttribute ("val");

    return values;
}

juce::String valueOf (const std::map<juce::String, juce::String>& values, const juce::String& key)
{
    const auto found = values.find (key);
    return found != values.end() ? found->second : juce::String ("(missing)");
}

// A state as JUCE encodes it, "<byte count>.<base64>", whose count matches
// what it decodes to. The count is looked at before JUCE is asked to decode,
// since JUCE trusts it.
bool isValidState (const juce::String& state)
{
    const auto count = state.upToFirstOccurrenceOf (".", false, false);

    if (count.isEmpty() || ! count.containsOnly ("0123456789") || count.length() > 6 || ! state.contains ("."))
        return false;

    juce::MemoryBlock decoded;
    return decoded.fromBase64Encoding (state) && decoded.getSize() > 0 && (int) decoded.getSize() == count.getIntValue();
}

juce::String describe (const std::optional<std::map<juce::String, juce::String>>& values)
{
    if (! values)
        return "(not a settings file)";

    juce::String text;
    int shown = 0;

    for (const auto& [key, value] : *values)
    {
        if (++shown > 12)
            return text + "... and " + juce::String ((int) values->size() - 12) + " more\n";

        const auto start = value.substring (0, 60).replace ("\n", "\\n");
        text << key << "=" << start << (value.length() > 60 ? "..." : "") << "\n";
    }

    return text;
}

// Kept outside the home, which goes with the test.
juce::File savePicture (const ProgramWindow& window)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vonta-standalone-" + juce::String (::getpid()) + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (window.capture(), out);

    return file;
}

juce::Point<int> onScreen (const std::map<juce::String, juce::String>& values)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto scale = primary != nullptr ? primary->scale : 1.0;
    return { juce::roundToInt (values.at ("windowX").getIntValue() * scale),
             juce::roundToInt (values.at ("windowY").getIntValue() * scale) };
}

class StandaloneSettingsTest : public TemporaryHomeTest,
                               public ::testing::WithParamInterface<Row>
{
protected:
    juce::File configFolder() const { return home().getChildFile (".config"); }
    juce::File applicationFile() const { return configFolder().getChildFile ("Vonta Zira.settings"); }
    juce::File pluginFile() const { return configFolder().getChildFile ("Quenlarde DSP").getChildFile ("Vonta Zira.settings"); }

    juce::File targetFile() const
    {
        return GetParam().target == Target::applicationFile ? applicationFile() : pluginFile();
    }

    // Whatever the program keeps beside the file, however it numbers or marks
    // it: all in the file's folder named after the file, but the file. The
    // folder holds more (the application's holds the plug-in's folder).
    juce::Array<juce::File> keptBeside() const
    {
        const auto file = targetFile();
        auto beside = file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                file.getFileNameWithoutExtension() + "*");
        beside.removeAllInstancesOf (file);
        return beside;
    }

    void TearDown() override
    {
        // The home goes with the test, read-only folder and all.
        configFolder().setReadOnly (false);
    }

    // Makes the row's file as it is before the first start, and the
    // environment the program is given.
    void arrange()
    {
        const auto& row = GetParam();
        const auto file = targetFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        // The plug-in's folder exists already, so that the plug-in's own
        // settings work as usual when its parent folder is made read-only.
        ASSERT_TRUE (pluginFile().getParentDirectory().createDirectory());

        switch (row.form)
        {
            case Form::none:
                break;

            case Form::namedPipe:
                ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
                break;

            case Form::bytes:
            case Form::unreadableBytes:
            case Form::bytesInReadOnlyFolder:
                ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));
                break;
        }

        if (row.form == Form::unreadableBytes)
        {
            // Root reads it all the same, unless it keeps to file modes as
            // the program is then told to.
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
            environment.set ("VONTA_TEST_FILE_MODES_APPLY", "1");

            FileModesApply modesApply;
            ASSERT_FALSE (FileModesApply::canRead (file)) << "a file of mode 000 that a user keeping to file modes can read";
        }

        if (row.form == Form::bytesInReadOnlyFolder)
        {
            // Root writes into it all the same: the program is then told to
            // behave as if it could not, as it would in such a folder.
            const auto folder = file.getParentDirectory();
            ASSERT_TRUE (folder.setReadOnly (true));
            const auto probe = folder.getChildFile ("probe");

            if (probe.create().wasOk())
            {
                probe.deleteFile();
                environment.set ("VONTA_TEST_KEEPING_ASIDE_FAILS", "1");
            }
        }
    }

    // Starts the program, waits for its window and closes it as a user
    // would; returns where the window was on the screen.
    juce::Rectangle<int> runOnce (const char* which)
    {
        SCOPED_TRACE (which);
        StandaloneProgram program (home(), environment);

        if (! program.hasStarted())
        {
            ADD_FAILURE() << "could not start " << VONTA_STANDALONE_PROGRAM;
            return {};
        }

        ProgramWindow window;

        if (! window.waitUntilShown (program.getPid(), programTitle, [&] { return program.isRunning(); }, windowDeadlineMs))
        {
            const auto ending = program.waitForExit (0);
            program.kill();
            ADD_FAILURE() << "The " << which << " start showed no window within " << windowDeadlineMs / 1000 << " s: "
                          << (ending ? "the program ended with " + *ending : juce::String ("it was still running and was killed"))
                          << "\nIts output:\n" << program.getOutput();
            return {};
        }

        const auto bounds = window.getScreenBounds();
        std::optional<juce::String> ending;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) exitDeadlineMs;

        while (! ending && juce::Time::getMillisecondCounter() < deadline)
        {
            window.clickCloseButton();
            ending = program.waitForExit (clickAgainAfterMs);
        }

        if (! ending)
        {
            const auto picture = savePicture (window);
            program.kill();
            ADD_FAILURE() << "The program did not end within " << exitDeadlineMs / 1000
                          << " s of clicking its close button at the top right of its window " << bounds.toString()
                          << "; it was killed. The window as it was: " << picture.getFullPathName()
                          << "\nIts output:\n" << program.getOutput();
            return bounds;
        }

        EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program.getOutput();
        return bounds;
    }

    juce::StringPairArray environment;
};
} // namespace

TEST_P (StandaloneSettingsTest, TheProgramStartsClosesAndReadsBackWhatItWrote)
{
    const auto& row = GetParam();
    const auto file = targetFile();
    const auto isApplicationFile = row.target == Target::applicationFile;

    arrange();
    ASSERT_FALSE (HasFatalFailure());

    const auto expected = row.outcome;
    const auto original = valuesOf (file);

    const auto firstWindow = runOnce ("first");
    ASSERT_FALSE (HasFailure());

    // A file that is read puts the window where it says.
    auto kept = row.kept;

    if (expected == Outcome::read && original)
        kept.insert (original->begin(), original->end());

    if (isApplicationFile && kept.count ("windowX") == 1 && kept.count ("windowY") == 1)
    {
        EXPECT_EQ (firstWindow.getPosition(), onScreen (kept)) << "the window is not where the file put it";
    }

    const auto aside = keptBeside();
    const auto values = valuesOf (file);
    SCOPED_TRACE ("The file after the first run:\n" + describe (values));

    for (const auto& [key, value] : kept)
    {
        ASSERT_TRUE (values.has_value());
        EXPECT_EQ (valueOf (*values, key), value) << key;
    }

    if (expected == Outcome::leftAsItWas)
    {
        EXPECT_TRUE (holds (file, row.bytes)) << "the file is not as it was";
        EXPECT_EQ (aside.size(), 0);
    }
    else
    {
        ASSERT_TRUE (values.has_value()) << "the program left no settings file that JUCE reads";

        if (isApplicationFile)
        {
            for (const auto& key : valuesWrittenOnClose)
                EXPECT_EQ (values->count (key), 1u) << key;

            EXPECT_TRUE (isValidState (valueOf (*values, "filterState"))) << valueOf (*values, "filterState").substring (0, 80);
        }
        else
        {
            EXPECT_NE (valueOf (*values, "installationId"), "(missing)");
        }

        const auto given = original ? *original : std::map<juce::String, juce::String> {};
        const auto lostAValue = std::any_of (given.begin(), given.end(), [&] (const auto& entry)
                                             { return values->count (entry.first) == 0; });
        const auto copyExpected = expected == Outcome::valueDropped || expected == Outcome::keptAside
                                  || (expected == Outcome::fitted && lostAValue);

        if (copyExpected)
        {
            ASSERT_EQ (aside.size(), 1) << "a copy of the file as it was, beside it";

            if (row.form == Form::namedPipe)
            {
                EXPECT_TRUE (isNamedPipe (aside[0])) << "the pipe itself, moved aside";
            }
            else
            {
                ::chmod (aside[0].getFullPathName().toRawUTF8(), 0644);
                EXPECT_TRUE (holds (aside[0], row.bytes)) << "the copy is not the file as it was";
            }
        }
        else if (expected == Outcome::read)
        {
            EXPECT_EQ (aside.size(), 0);
        }

        if (expected == Outcome::fitted)
        {
            // Within every cap: what the next start reads as it is.
            EXPECT_FALSE (SettingsFileGuard::refuses (file));
        }

        if (expected == Outcome::keptAside)
        {
            EXPECT_TRUE (isRegularFile (file));
        }
    }

    // The second start reads what the first one wrote, sets nothing aside and
    // puts the window where it was.
    const auto secondWindow = runOnce ("second");
    ASSERT_FALSE (HasFailure());

    EXPECT_EQ (keptBeside().size(), aside.size()) << "the second start set a file aside";

    if (expected == Outcome::leftAsItWas)
    {
        EXPECT_TRUE (holds (file, row.bytes)) << "the file is not as it was";
        return;
    }

    const auto again = valuesOf (file);
    ASSERT_TRUE (again.has_value());

    if (isApplicationFile)
    {
        EXPECT_EQ (secondWindow.getPosition(), onScreen (*values)) << "the window is not where it was saved";

        for (const auto& key : valuesWrittenOnClose)
        {
            EXPECT_EQ (valueOf (*again, key), valueOf (*values, key)) << key;
        }
    }
    else
    {
        for (const auto& key : { "installationId", "uiScale" })
        {
            EXPECT_EQ (valueOf (*again, key), valueOf (*values, key)) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Files, StandaloneSettingsTest, ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& row) { return std::string (row.param.name); });

namespace
{
// Colours of the rate knob's dial, as the screen paints them while the
// pointer is elsewhere: the value arc, and the track it leaves uncovered. At
// the top of the range (the default) the value arc covers the whole track.
constexpr juce::uint32 knobValueColour = 0xFFEADFD2;
constexpr juce::uint32 knobTrackColour = 0xFF39352E;

// A drag that came before the program took drags is made again after this
// long; one more drag down does no harm.
constexpr int dragAgainAfterMs = 1000;

// Far more than antialiasing leaves of either colour, far fewer than the
// dial shows of them.
constexpr int pixelsOfAShownArc = 100;

int pixelsOfColour (const juce::Image& picture, juce::uint32 argb)
{
    int count = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += picture.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return count;
}

// The window shows the screen, not the splash backdrop that stands in for it
// at first.
bool showsTheDial (const ProgramWindow& window)
{
    return pixelsOfColour (window.capture(), knobValueColour) >= pixelsOfAShownArc;
}

// The window shows the screen with the rate below the top of its range.
bool showsALoweredRate (const ProgramWindow& window)
{
    const auto picture = window.capture();
    return pixelsOfColour (picture, knobValueColour) >= pixelsOfAShownArc
        && pixelsOfColour (picture, knobTrackColour) >= pixelsOfAShownArc;
}

// The rate that a state, as the standalone program keeps it, holds; nothing
// when it holds none.
std::optional<double> rateIn (const juce::String& state)
{
    juce::MemoryBlock data;

    if (! data.fromBase64Encoding (state))
        return std::nullopt;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml == nullptr)
        return std::nullopt;

    for (auto* parameters : xml->getChildWithTagNameIterator ("ParameterState"))
        for (auto* rate : parameters->getChildWithTagNameIterator ("VaZeTree"))
            if (rate->hasAttribute ("rateHz"))
                return rate->getDoubleAttribute ("rateHz");

    return std::nullopt;
}

class StandaloneQuitSignalTest : public TemporaryHomeTest,
                                 public ::testing::WithParamInterface<QuitSignal>
{
protected:
    juce::File applicationFile() const { return home().getChildFile (".config").getChildFile ("Vonta Zira.settings"); }
};
} // namespace

TEST_P (StandaloneQuitSignalTest, KeepsTheSessionAsClosingTheWindowDoes)
{
    StandaloneProgram program (home(), {});
    ASSERT_TRUE (program.hasStarted()) << "could not start " << VONTA_STANDALONE_PROGRAM;

    ProgramWindow window;
    ASSERT_TRUE (window.waitUntilShown (program.getPid(), programTitle, [&] { return program.isRunning(); }, windowDeadlineMs))
        << "no window within " << windowDeadlineMs / 1000 << " s\nIts output:\n" << program.getOutput();

    // The rate knob turned down by a drag from the middle of the window,
    // where the dial is, once it shows. The dial shows a moment before the
    // screen takes the mouse; a drag that came too early is made again. The
    // pointer waits in a corner, where it leaves the dial's colours alone.
    const auto middle = window.getScreenBounds().withZeroOrigin().getCentre();
    const juce::Point<int> corner { 2, middle.y * 2 - 2 };
    window.moveTo (corner);

    ASSERT_TRUE (program.waitUntil ([&] { return showsTheDial (window); }, windowDeadlineMs))
        << "the dial never showed; the window as it was: " << savePicture (window).getFullPathName()
        << "\nIts output:\n" << program.getOutput();

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) windowDeadlineMs;
    auto lowered = false;

    while (! lowered && program.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        window.drag (middle, middle.translated (0, 80));
        window.moveTo (corner);
        lowered = program.waitUntil ([&] { return showsALoweredRate (window); }, dragAgainAfterMs);
    }

    ASSERT_TRUE (lowered) << "the knob never showed a lowered rate; the window as it was: " << savePicture (window).getFullPathName()
                          << "\nIts output:\n" << program.getOutput();

    const auto bounds = window.getScreenBounds();
    ASSERT_TRUE (program.sendSignal (GetParam().number));

    const auto ending = program.waitForExit (exitDeadlineMs);
    ASSERT_TRUE (ending.has_value()) << "still running " << exitDeadlineMs / 1000 << " s after " << GetParam().name;
    EXPECT_EQ (ending->toStdString(), "exit status 0") << "Its output:\n" << program.getOutput();

    const auto values = valuesOf (applicationFile());
    ASSERT_TRUE (values.has_value()) << "the program left no settings file that JUCE reads";
    SCOPED_TRACE ("The file:\n" + describe (values));

    // The plug-in's state as the session left it, the window where it was and
    // the audio set-up (whose mute setting is written with it).
    for (const auto& key : valuesWrittenOnClose)
        EXPECT_EQ (values->count (key), 1u) << key;

    const auto rate = rateIn (valueOf (*values, "filterState"));
    ASSERT_TRUE (rate.has_value()) << "no rate in the plug-in's state";
    EXPECT_LT (*rate, 35000.0) << "the rate set in the session was lost";

    if (values->count ("windowX") == 1 && values->count ("windowY") == 1)
    {
        EXPECT_EQ (bounds.getPosition(), onScreen (*values)) << "the window is not where it was";
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, StandaloneQuitSignalTest, ::testing::ValuesIn (standalone_testing::quitSignals),
                          [] (const ::testing::TestParamInfo<QuitSignal>& quitSignal) { return std::string (quitSignal.param.name); });
