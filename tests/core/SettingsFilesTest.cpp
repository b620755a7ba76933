// Both settings files, the plug-in's own and the standalone program's, read
// and written through the settings store: what is opened at all, what a file
// that cannot be read becomes, which values are kept for their readers, and
// that whatever is saved reads back.

#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/files/SettingsFileGuard.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"
#include "support/FileModesApply.h"
#include "support/SettingsFileBytes.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using settings_testing::bytesOf;
using settings_testing::propertiesFile;
using testing_support::FileModesApply;
using testing_support::TemporaryHomeTest;

namespace
{
using Values = std::vector<std::pair<juce::String, juce::String>>;

// One of the two files, with what the program itself puts into it.
struct Store
{
    const char* name;
    std::function<juce::File()> file;
    std::function<std::unique_ptr<juce::PropertiesFile>()> open;
    std::function<Values()> ownValues;
};

Values standaloneValues()
{
    // As the standalone window leaves them when it closes. The processor
    // writes the plug-in's own file; it does so in a home of its own, so that
    // nothing but what a test puts there lies beside the file it looks at.
    static const auto pluginState = []
    {
        testing_support::TemporaryHome ownHome;
        PluginProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state.toBase64Encoding();
    }();

    return { { "filterState", pluginState },
             { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" audioDeviceRate=\"48000.0\"/>" },
             { "shouldMuteInput", "1" },
             { "windowX", "240" },
             { "windowY", "180" } };
}

std::vector<Store> bothStores()
{
    return {
        { "the plug-in's file",
          [] { return SettingsManager::getOptions().getDefaultFile(); },
          [] { return SettingsManager::openPropertiesFile(); },
          [] { return Values { { constants::instanceSettingKey(), juce::Uuid().toDashedString() },
                               { constants::uiScaleSettingKey(), "1.5" } }; } },
        { "the standalone program's file",
          [] { return StandaloneAppSettings::getOptions().getDefaultFile(); },
          [] { return StandaloneAppSettings::open(); },
          standaloneValues },
    };
}

class SettingsFilesTest : public TemporaryHomeTest
{
protected:
    // Whatever the store keeps beside the file, however it names it: all
    // that lies in the file's folder but the file. Each test starts with
    // nothing else there.
    static juce::Array<juce::File> keptBeside (const juce::File& file)
    {
        auto beside = file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);
        beside.removeAllInstancesOf (file);
        return beside;
    }

    static void startAfresh (const juce::File& file)
    {
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
    }

    static void write (const juce::File& file, const std::string& bytes)
    {
        startAfresh (file);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // Sets what the program sets and lets the object go, which saves.
    static void saveOwnValues (const Store& store)
    {
        auto properties = store.open();
        ASSERT_NE (properties, nullptr);

        for (const auto& [key, value] : store.ownValues())
            properties->setValue (key, value);
    }
};

// Runs an opening of the file on a thread of its own. A reader blocked on a
// named pipe is released by a writer that opens the pipe and closes it at
// once, so the test ends even where the product would block for good.
bool opensWithoutBlocking (const std::function<void()>& open, const juce::File& pipe)
{
    auto opening = std::async (std::launch::async, open);

    if (opening.wait_for (std::chrono::seconds (60)) == std::future_status::ready)
        return true;

    while (opening.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
    {
        const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (writer >= 0)
            ::close (writer);
    }

    return false;
}
} // namespace

TEST_F (SettingsFilesTest, NothingButARegularFileIsOpened)
{
    const auto makePipe = [] (const juce::File& path) { return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0; };

    const std::pair<const char*, std::function<bool (const juce::File& path, const juce::File& pipe)>> things[] = {
        { "a named pipe", [&] (const juce::File& path, const juce::File&) { return makePipe (path); } },
        { "a link to a named pipe",
          [&] (const juce::File& path, const juce::File& pipe) { return makePipe (pipe) && pipe.createSymbolicLink (path, true); } },
        { "a link to a device that never ends",
          [] (const juce::File& path, const juce::File&) { return juce::File ("/dev/zero").createSymbolicLink (path, true); } },
        { "a folder", [] (const juce::File& path, const juce::File&) { return path.createDirectory().wasOk(); } },
        // What a user made, which a save would otherwise silently replace.
        { "a link that leads nowhere",
          [] (const juce::File& path, const juce::File& pipe) { return pipe.getSiblingFile ("nowhere").createSymbolicLink (path, true); } },
        { "a link that loops",
          [] (const juce::File& path, const juce::File&) { return ::symlink (path.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()) == 0; } },
    };

    const auto kindOf = [] (const juce::File& path)
    {
        struct stat info;
        return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : mode_t (0);
    };

    for (const auto& store : bothStores())
    {
        for (const auto& [what, make] : things)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + what);
            const auto file = store.file();
            startAfresh (file);
            // Kept out of the file's folder, where it would count as kept beside.
            const auto pipe = home().getChildFile ("pipe");
            pipe.deleteFile();
            ASSERT_TRUE (make (file, pipe));
            const auto kind = kindOf (file);

            std::unique_ptr<juce::PropertiesFile> properties;
            ASSERT_TRUE (opensWithoutBlocking ([&] { properties = store.open(); }, kind == S_IFIFO ? file : pipe))
                << "the store blocked opening it";

            // Kept beside as it was; the settings start afresh and are saved
            // in a file of their own.
            const auto beside = keptBeside (file);
            ASSERT_EQ (beside.size(), 1);
            EXPECT_EQ (kindOf (beside[0]), kind);
            ASSERT_NE (properties, nullptr);
            EXPECT_EQ (properties->getAllProperties().size(), 0);
            properties->setValue ("windowX", 100);
            properties.reset();

            EXPECT_EQ (kindOf (file), mode_t (S_IFREG));
            EXPECT_EQ (store.open()->getIntValue ("windowX"), 100);
        }
    }
}

// Each value is taken as JUCE's own reading of a file takes it, but from the
// whole of what was read: where JUCE's reading stopped at the first 8 KiB of
// the file, so does no value.
TEST_F (SettingsFilesTest, TheValuesAreThoseJuceTakesFromTheWholeFile)
{
    const auto padding = juce::String::repeatedString ("p", 9000);
    const Values plain { { "a", "1" }, { "b", "two words" } };
    const Values padded { { "a", "1" }, { "padding", padding }, { "b", "2" } };

    struct Row
    {
        const char* what;
        std::string bytes;
        Values values;
        bool asJuceReadsIt;
    };

    const Row rows[] = {
        { "as the program writes it", propertiesFile (plain), plain, true },
        { "a value held as XML, one without a name, one given twice",
          "<PROPERTIES>\n<VALUE name=\"setup\">\n  <DEVICESETUP deviceType=\"ALSA\">\n    <MIDIINPUT name=\"x\"/>\n  </DEVICESETUP>\n</VALUE>\n"
          "<VALUE name=\"a\" val=\"1\"/><VALUE val=\"nameless\"/><VALUE name=\"a\" val=\"2\"/></PROPERTIES>",
          { { "setup", "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"x\"/></DEVICESETUP>" }, { "a", "2" } }, true },
        // JUCE takes a tag in any case as well, but its debug build stops at
        // one not in capitals, so it is not asked here.
        { "a name in another case", "<PROPERTIES><value name=\"a\" val=\"1\"/><Value name=\"b\" val=\"2\"/></PROPERTIES>",
          { { "a", "1" }, { "b", "2" } }, false },
        { "behind a UTF-8 byte-order mark", "\xef\xbb\xbf" + propertiesFile (plain), plain, true },
        { "in UTF-16, little-endian", settings_testing::utf16 (propertiesFile (plain), false), plain, true },
        { "in UTF-16, big-endian", settings_testing::utf16 (propertiesFile (plain), true), plain, true },
        { "with text behind a zero byte", propertiesFile (plain) + '\0' + "<VALUE name=\"c\" val=\"3\"/>", plain, true },
        { "in UTF-16, longer than 8 KiB", settings_testing::utf16 (propertiesFile (padded), false), padded, false },
        { "with a start tag longer than 8 KiB",
          "<PROPERTIES note=\"" + padding.toStdString() + "\"><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", { { "a", "1" } }, false },
    };

    const auto setOf = [] (const Values& values)
    {
        juce::StringPairArray set;

        for (const auto& [key, value] : values)
            set.set (key, value);

        return set;
    };

    for (const auto& store : bothStores())
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + row.what);
            const auto file = store.file();
            write (file, row.bytes);
            const auto expected = setOf (row.values);

            if (row.asJuceReadsIt)
            {
                auto options = StandaloneAppSettings::getOptions();
                options.doNotSave = true;
                juce::PropertiesFile juces (file, options);
                EXPECT_TRUE (juces.getAllProperties() == expected) << juces.getAllProperties().getDescription();
            }

            const auto properties = store.open();
            ASSERT_NE (properties, nullptr);
            EXPECT_TRUE (properties->getAllProperties() == expected) << properties->getAllProperties().getDescription();

            // Read as it is: nothing is kept beside, nothing saved.
            EXPECT_EQ (keptBeside (file).size(), 0);
            EXPECT_TRUE (bytesOf (file) == row.bytes);
        }
    }
}

TEST_F (SettingsFilesTest, ConstructingTheProcessorDoesNotBlockOnANamedPipe)
{
    // What a host does when it loads the plug-in.
    const auto file = SettingsManager::getOptions().getDefaultFile();
    startAfresh (file);
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (opensWithoutBlocking ([] { PluginProcessor processor; }, file));
    EXPECT_FALSE (SettingsManager::getValue (constants::instanceSettingKey()).isEmpty());
}

TEST_F (SettingsFilesTest, AFileThatCannotBeReadIsKeptBesideBeforeAnythingIsSavedOverIt)
{
    for (const auto& store : bothStores())
    {
        const auto real = propertiesFile (store.ownValues());
        const std::pair<const char*, std::string> files[] = {
            { "a real file cut short", real.substr (0, real.size() / 2) },
            { "plain text", "windowX = 100 (written by hand)" },
            { "an element never closed", "<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>" },
            { "another document", "<SETTINGS><VALUE name=\"windowX\" val=\"5\"/></SETTINGS>" },
            { "a real file this user cannot read", real },
        };

        for (const auto& [what, bytes] : files)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + what);
            const auto file = store.file();
            write (file, bytes);
            const auto unreadable = juce::String (what).contains ("cannot read");

            if (unreadable)
            {
                ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
            }

            {
                // Root too is kept to the file's mode, as any user is.
                FileModesApply modesApply;

                if (unreadable)
                {
                    ASSERT_FALSE (FileModesApply::canRead (file)) << "a file of mode 000 that this thread can read";
                }

                saveOwnValues (store);
            }

            const auto beside = keptBeside (file);
            ASSERT_EQ (beside.size(), 1);
            ::chmod (beside[0].getFullPathName().toRawUTF8(), 0600);
            EXPECT_EQ (bytesOf (beside[0]), bytes);

            // And the values set since are a file of their own.
            const auto reread = store.open();
            EXPECT_EQ (reread->getAllProperties().size(), static_cast<int> (store.ownValues().size()));
        }
    }
}

TEST_F (SettingsFilesTest, AValueItsReaderCannotTakeIsDroppedAlone)
{
    juce::MemoryBlock block;
    block.append ("state", 5);
    const auto encoded = block.toBase64Encoding();

    struct Row
    {
        juce::String key;
        juce::String value;
        bool kept;
    };

    // The plug-in's own keys, then the keys that JUCE's standalone window reads.
    const std::vector<Row> rows[] = {
        { { constants::instanceSettingKey(), juce::Uuid().toDashedString(), true },
          { constants::instanceSettingKey(), "id\nInstance: forged", false },
          { constants::instanceSettingKey(), juce::String::repeatedString ("a", 257), false },
          { constants::uiScaleSettingKey(), "not a scale", true } },
        { { "filterState", encoded, true },
          { "filterState", "0.", true },
          { "filterState", "no dot, nothing restored", true },
          { "filterState", "-5.VMjLgTQ", false },
          { "filterState", "3000000000.VMjLgTQ", false },
          { "filterState", "4.VMjLgTQ", false },
          { "filterState", "5.VMj LgTQ", false },
          { "windowX", "-120", true },
          { "windowX", "not a number", true },
          { "windowX", "99999999999", false },
          { "windowX", "+2147483647", false },
          { "windowX", "\v+2147483647", false },
          { "windowX", " +5", true },
          { "windowX", "+-5", true },
          { "windowX", "\x01" "2147483647", true },
          { "windowX", "4294967296", true },
          { "windowY", "-2147483648", false },
          { "windowY", "\t-1000001", false },
          { "shouldMuteInput", "0", true },
          { "shouldMuteInput", "+1", true },
          { "shouldMuteInput", "99999999999", true },
          { "shouldMuteInput", "-2147483648", false },
          { "lastStateFile", "/tmp/Mix <?v2?> final.state", true },
          { "lastStateFile", "~/Mix.state", true },
          { "lastStateFile", "Mix.state", false } },
    };

    const auto stores = bothStores();

    for (size_t s = 0; s < stores.size(); ++s)
    {
        const auto& store = stores[s];

        for (const auto& row : rows[s])
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + row.key + " = " + row.value.substring (0, 40));
            auto values = store.ownValues();
            values.erase (std::remove_if (values.begin(), values.end(), [&] (const auto& v) { return v.first == row.key; }),
                          values.end());
            values.emplace_back (row.key, row.value);
            const auto original = propertiesFile (values);
            write (store.file(), original);

            const auto properties = store.open();
            ASSERT_NE (properties, nullptr);
            EXPECT_EQ (properties->containsKey (row.key), row.kept);
            EXPECT_EQ (properties->getAllProperties().size(), static_cast<int> (values.size()) - (row.kept ? 0 : 1));

            if (row.kept)
            {
                EXPECT_EQ (keptBeside (store.file()).size(), 0);
                continue;
            }

            // The file as it was is beside, and the file holds the rest.
            ASSERT_EQ (keptBeside (store.file()).size(), 1);
            EXPECT_EQ (bytesOf (keptBeside (store.file())[0]), original);
            EXPECT_EQ (store.open()->getAllProperties().size(), static_cast<int> (values.size()) - 1);
        }
    }
}

TEST_F (SettingsFilesTest, WhatIsSavedReadsBackAndTheProgramsOwnValuesComeFirst)
{
    // Files that are read as they are, but that JUCE would write back over a
    // cap: by a little, by escaping what it reads unescaped, or by the values
    // the program adds.
    const auto fileOfSize = [] (const Values& before, size_t size)
    {
        auto padded = before;
        padded.emplace_back ("notes", "");
        const auto frame = propertiesFile (padded).size();
        padded.back().second = juce::String::repeatedString ("n", static_cast<int> (size - frame));
        return propertiesFile (padded);
    };

    const auto newlines = [] (const Values& before, int count)
    {
        // JUCE reads a newline in a value as it stands and writes it as "&#10;".
        std::string file = propertiesFile (before);
        const auto end = file.rfind ("</PROPERTIES>");
        return file.substr (0, end) + "  <VALUE name=\"notes\" val=\"" + std::string (static_cast<size_t> (count), '\n') + "\"/>\r\n"
             + file.substr (end);
    };

    const auto manyKeys = [] (int count)
    {
        Values values;

        for (int i = 0; i < count; ++i)
            values.emplace_back ("k" + juce::String (i), "v");

        return propertiesFile (values);
    };

    for (const auto& store : bothStores())
    {
        const auto someOwn = Values { store.ownValues().front() };

        const std::pair<const char*, std::string> files[] = {
            { "a file right at the size cap", fileOfSize (someOwn, static_cast<size_t> (SettingsFileGuard::maximumFileBytes)) },
            { "60,000 newlines in one value", newlines (someOwn, 60000) },
            { "999 values", manyKeys (SettingsFileGuard::maximumKeys - 1) },
        };

        for (const auto& [what, bytes] : files)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + what);
            const auto file = store.file();
            write (file, bytes);
            ASSERT_FALSE (SettingsFileGuard::refuses (file)) << "a file the store reads as it is";

            saveOwnValues (store);
            saveOwnValues (store);

            EXPECT_FALSE (SettingsFileGuard::refuses (file));
            const auto reread = store.open();

            for (const auto& [key, value] : store.ownValues())
            {
                if (key != constants::instanceSettingKey())
                {
                    EXPECT_EQ (reread->getValue (key), value) << key;
                }
            }

            EXPECT_TRUE (reread->containsKey (store.ownValues().front().first));

            // Whatever had to go is in the file kept beside.
            const auto beside = keptBeside (file);
            ASSERT_EQ (beside.size(), 1);
            EXPECT_EQ (bytesOf (beside[0]), bytes);
        }
    }
}

TEST_F (SettingsFilesTest, AValueOfTheProgramsOwnThatCannotFitIsNotStored)
{
    for (const auto& store : bothStores())
    {
        SCOPED_TRACE (store.name);
        startAfresh (store.file());
        saveOwnValues (store);
        const auto before = bytesOf (store.file());

        {
            const auto properties = store.open();
            const auto key = store.ownValues().back().first;
            properties->setValue (key, juce::String::repeatedString ("x", static_cast<int> (SettingsFileGuard::maximumFileBytes)));
        }

        EXPECT_EQ (bytesOf (store.file()), before);
        EXPECT_EQ (keptBeside (store.file()).size(), 0);
    }
}
