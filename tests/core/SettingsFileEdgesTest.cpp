// The settings files at their edges: what is opened when a file cannot be
// moved aside or changes under the reader, and what several openers at once,
// in threads of one program, leave of a file that is set aside.

#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/files/SettingsFileGuard.h"
#include "core/SettingsManager.h"
#include "core/StandaloneAppSettings.h"
#include "support/NamedPipe.h"
#include "support/ReadOnlyFolder.h"
#include "support/SettingsFileBytes.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using settings_testing::bytesOf;
using settings_testing::propertiesFile;
using testing_support::isNamedPipe;
using testing_support::makeNamedPipe;
using testing_support::ReadOnlyFolder;
using testing_support::runsWithoutOpening;
using testing_support::TemporaryHomeTest;

namespace
{
// A file the store will not hand to JUCE at all.
const std::string refusedFile = R"(<!DOCTYPE x [<!ENTITY e "X">]><PROPERTIES><VALUE name="k" val="&e;"/></PROPERTIES>)";

class SettingsFileEdgesTest : public TemporaryHomeTest
{
protected:
    static juce::File pluginFile() { return SettingsManager::getOptions().getDefaultFile(); }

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

    static juce::Array<juce::File> everythingIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    }

    static juce::Array<juce::File> keptBeside (const juce::File& file)
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable");
    }

    static int placesHolding (const juce::File& folder, const std::string& bytes)
    {
        int places = 0;

        for (const auto& file : everythingIn (folder))
            if (file.existsAsFile() && bytesOf (file) == bytes)
                ++places;

        return places;
    }

    // Runs the work on the given number of threads, started at one instant.
    static void atOnce (int numThreads, const std::function<void()>& work)
    {
        std::promise<void> go;
        const auto started = go.get_future().share();
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&work, started] { started.wait(); work(); });

        go.set_value();

        for (auto& thread : threads)
            thread.join();
    }
};
} // namespace

TEST_F (SettingsFileEdgesTest, APipeThatCannotBeMovedAsideIsNeverOpened)
{
    // JUCE's move falls back to copying, which reads the pipe; the folder
    // that cannot be written is the plain case, and a name with no room for
    // the name kept beside it fails the move even for root.
    auto longNamed = SettingsManager::getOptions();
    longNamed.filenameSuffix = juce::String::repeatedString ("n", 240);

    struct Case
    {
        const char* what;
        std::function<juce::File()> file;
        std::function<void()> open;
        bool lockFolder;
    };

    const Case cases[] = {
        { "the plug-in's file in a folder that cannot be written", pluginFile,
          [] { PluginProcessor processor; EXPECT_EQ (SettingsManager::openPropertiesFile(), nullptr); }, true },
        { "the standalone program's file in a folder that cannot be written",
          [] { return StandaloneAppSettings::getOptions().getDefaultFile(); },
          [] {
              auto properties = StandaloneAppSettings::open();
              ASSERT_NE (properties, nullptr);
              EXPECT_EQ (properties->getFile(), juce::File());
          },
          true },
        { "a file whose name leaves no room for the name kept beside it",
          [&] { return longNamed.getDefaultFile(); },
          [&] { EXPECT_EQ (SettingsManager::openPropertiesFile (longNamed, SettingsManager::knownSettings()), nullptr); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = c.file();
        const auto folder = file.getParentDirectory();
        startAfresh (file);

        // The test reaches the pipe by a name of its own, wherever it goes.
        const auto pipe = home().getChildFile ("pipe");
        pipe.deleteFile();
        ASSERT_TRUE (makeNamedPipe (pipe));
        ASSERT_EQ (::link (pipe.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        {
            std::unique_ptr<ReadOnlyFolder> readOnly;

            if (c.lockFolder)
                readOnly = std::make_unique<ReadOnlyFolder> (folder);

            EXPECT_TRUE (runsWithoutOpening (pipe, c.open)) << "the pipe was opened";
        }

        // Left where it was, and nothing written beside it.
        EXPECT_TRUE (isNamedPipe (file));
        EXPECT_EQ (everythingIn (folder).size(), 1);
    }
}

TEST_F (SettingsFileEdgesTest, AFileChangedForAPipeAfterTheLookIsNotRead)
{
    // The path goes back and forth between a file the store refuses and a
    // named pipe, as fast as it can. A look that opened the pipe would block
    // there; the swapping side releases it, and what it read then (nothing,
    // which is not refused) shows.
    const auto file = pluginFile();
    startAfresh (file);
    const auto folder = file.getParentDirectory();
    const auto regular = folder.getChildFile ("regular");
    const auto pipe = folder.getChildFile ("pipe");
    const auto next = folder.getChildFile ("next");
    ASSERT_TRUE (regular.replaceWithData (refusedFile.data(), refusedFile.size()));
    ASSERT_TRUE (makeNamedPipe (pipe));
    ASSERT_EQ (::link (regular.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    std::atomic<bool> done { false };
    std::atomic<int> swaps { 0 };

    std::thread swapping ([&]
    {
        const auto putAtPath = [&] (const juce::File& what)
        {
            ::link (what.getFullPathName().toRawUTF8(), next.getFullPathName().toRawUTF8());
            ::rename (next.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
        };

        while (! done)
        {
            putAtPath (pipe);
            putAtPath (regular);
            ++swaps;

            const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

            if (writer >= 0)
                ::close (writer);
        }
    });

    int looks = 0;
    int readThePipe = 0;

    // Enough looks to meet the pipe at every point of a look many times.
    while (looks < 20000 || swaps < 20000)
    {
        ++looks;

        if (! SettingsFileGuard::refuses (file))
            ++readThePipe;
    }

    done = true;
    swapping.join();

    EXPECT_EQ (readThePipe, 0) << "of " << looks << " looks";
}

TEST_F (SettingsFileEdgesTest, OpenersAtOnceLeaveARefusedFileWholeInOnePlace)
{
    // As hosts create instances on threads of their own.
    constexpr int rounds = 40;
    int lost = 0;

    for (int round = 0; round < rounds; ++round)
    {
        write (pluginFile(), refusedFile);
        atOnce (8, [] { SettingsManager settings; });

        if (placesHolding (pluginFile().getParentDirectory(), refusedFile) != 1)
            ++lost;
    }

    EXPECT_EQ (lost, 0) << "rounds of " << rounds << " where the file was not whole in exactly one place";
}

TEST_F (SettingsFileEdgesTest, OpenersAtOnceKeepOneWholeCopyOfAFileWithARefusedValue)
{
    const auto id = juce::Uuid().toDashedString();
    const auto original = propertiesFile ({ { constants::instanceSettingKey(), id },
                                            { constants::uiScaleSettingKey(), "1.5" },
                                            { "hanging", "<R><?x?>_" } });
    constexpr int rounds = 20;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        write (pluginFile(), original);
        atOnce (8, [] { SettingsManager settings; });

        const auto kept = keptBeside (pluginFile());
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (bytesOf (kept[0]), original);

        EXPECT_EQ (SettingsManager::getValue (constants::instanceSettingKey()), id);
        EXPECT_EQ (SettingsManager::getValue ("hanging"), "");
    }
}

// The settings are read once, and their values are those bytes: whatever is
// put at the path right after that one read (a named pipe, another opener's
// save of a file the store would refuse) is neither opened nor mixed in.
TEST_F (SettingsFileEdgesTest, WhatIsPutAtThePathAfterTheOneReadIsNeitherOpenedNorMixedIn)
{
    const auto scaleKey = constants::uiScaleSettingKey();
    const auto read = propertiesFile ({ { constants::instanceSettingKey(), "installation" }, { scaleKey, "1.5" } });

    std::vector<std::pair<juce::String, juce::String>> tooMany { { scaleKey, "2.0" } };

    for (int i = 0; i < SettingsFileGuard::maximumKeys; ++i)
        tooMany.emplace_back ("k" + juce::String (i), "v");

    const auto refused = propertiesFile (tooMany);

    struct Thing
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        bool isPipe;
    };

    const Thing things[] = {
        { "a named pipe", makeNamedPipe, true },
        { "a file the store refuses", [&] (const juce::File& f) { return f.replaceWithData (refused.data(), refused.size()); }, false },
    };

    struct Store
    {
        const char* what;
        juce::File file;
        std::function<std::unique_ptr<juce::PropertiesFile>()> open;
    };

    const Store stores[] = {
        { "the plug-in's file", pluginFile(), [] { return std::unique_ptr<juce::PropertiesFile> (SettingsManager::openPropertiesFile()); } },
        { "the standalone program's file", StandaloneAppSettings::getOptions().getDefaultFile(), [] { return StandaloneAppSettings::open(); } },
    };

    for (const auto& store : stores)
    {
        for (const auto& thing : things)
        {
            SCOPED_TRACE (juce::String (store.what) + ", " + thing.what);
            write (store.file, read);

            // Put at the path as a save puts a file there, by a rename, from
            // a name that the test keeps.
            const auto made = home().getChildFile ("made");
            const auto next = home().getChildFile ("next");
            made.deleteFile();
            ASSERT_TRUE (thing.make (made));
            int placed = 0;

            SettingsManager::setAfterTheReadForTests ([&] (const juce::File& path)
            {
                if (path == store.file && placed++ == 0)
                {
                    ::link (made.getFullPathName().toRawUTF8(), next.getFullPathName().toRawUTF8());
                    ::rename (next.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
                }
            });

            std::unique_ptr<juce::PropertiesFile> properties;
            const auto open = [&] { properties = store.open(); };

            if (thing.isPipe)
            {
                EXPECT_TRUE (runsWithoutOpening (made, open)) << "the pipe was opened";
            }
            else
            {
                open();
            }

            SettingsManager::setAfterTheReadForTests (nullptr);
            EXPECT_EQ (placed, 1);

            // The values read, and only they.
            ASSERT_NE (properties, nullptr);
            EXPECT_EQ (properties->getValue (scaleKey), "1.5");
            EXPECT_EQ (properties->getAllProperties().size(), 2);
        }
    }
}

TEST_F (SettingsFileEdgesTest, EveryValueLostFromTheFileOnAChangeIsCopiedFirst)
{
    // Values of keys the plug-in does not know, large enough that a larger
    // scale pushes the largest of them out of the file, as long as one object
    // keeps the file open (as the standalone program does).
    const auto text = [] (char c, int length) { return juce::String::repeatedString (juce::String::charToString (c), length); };
    const std::vector<std::pair<juce::String, juce::String>> values { { "u1", text ('a', 100000) }, { "u2", text ('b', 60000) } };
    const auto original = propertiesFile (values);
    const auto scaleKey = constants::uiScaleSettingKey();

    const auto copiesHolding = [] (const juce::String& key)
    {
        int copies = 0;

        for (const auto& copy : keptBeside (pluginFile()))
            if (auto xml = juce::parseXML (copy); xml != nullptr && xml->getChildByAttribute ("name", key) != nullptr)
                ++copies;

        return copies;
    };

    {
        SCOPED_TRACE ("a copy can be made");
        write (pluginFile(), original);
        auto properties = SettingsManager::openPropertiesFile();
        ASSERT_NE (properties, nullptr);

        const std::pair<juce::String, juce::String> changes[] = {
            { scaleKey, text ('1', 110000) }, // pushes u1 out
            { "u3", text ('c', 80000) },      // fits
            { scaleKey, text ('2', 130000) }, // pushes u3 out
        };

        for (const auto& [key, value] : changes)
        {
            properties->setValue (key, value);
            properties->save();
        }

        properties.reset();
        EXPECT_EQ (SettingsManager::getValue ("u1"), "");
        EXPECT_EQ (SettingsManager::getValue ("u3"), "");
        EXPECT_TRUE (SettingsManager::getValue ("u2") == values[1].second);
        EXPECT_GE (copiesHolding ("u1"), 1);
        EXPECT_GE (copiesHolding ("u3"), 1);
    }

    {
        SCOPED_TRACE ("no copy can be made");
        write (pluginFile(), original);
        auto properties = SettingsManager::openPropertiesFile();
        ASSERT_NE (properties, nullptr);

        SettingsManager::setKeepingAsideFailsForTests (true);
        properties->setValue (scaleKey, text ('1', 110000));
        properties->save();
        properties.reset();
        SettingsManager::setKeepingAsideFailsForTests (false);

        // The change is not taken; the file keeps what it held.
        for (const auto& [key, value] : values)
            EXPECT_TRUE (SettingsManager::getValue (key) == value) << key << " was not kept";

        EXPECT_EQ (keptBeside (pluginFile()).size(), 0);
    }
}
