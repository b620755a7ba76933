/*
 * Checks how StateFile::save and StateFile::load behave at the file system's edges, each test
 * running in a temporary home folder from TemporaryHomeTest. The save test limits write size so
 * the save is cut short, then checks three things: save reports failure, any earlier file keeps
 * its bytes, and no new names appear in the folder. The load test walks a table of things a user
 * might pick. Only a file saved earlier and a padded state at exactly maximumStateTextBytes may
 * load. A state one byte over, a named pipe, an endless device and a folder must be refused,
 * leaving the rate as it was.
 */
#include "core/PluginProcessor.h"
#include "core/StateFile.h"
#include "state/StateTesting.h"
#include "support/NamedPipe.h"
#include "support/SettingsFileBytes.h"
#include "support/ShortWrites.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using settings_testing::bytesOf;
using settings_testing::namesIn;
using state_testing::setRate;
using state_testing::stateXml;
using state_testing::wrapText;
using testing_support::ShortWrites;
using testing_support::TemporaryHomeTest;

namespace
{
// The two rates differ, so the rate after a load shows whether the file's state was applied or
// refused.
constexpr float rateBefore = 5000.0f;
constexpr float rateInTheFile = 1234.0f;

// A state as the plug-in wraps it, its text padded to the given length.
juce::MemoryBlock stateOfTextLength (size_t length)
{
    const auto text = stateXml (rateInTheFile, false, "From a file");
    const auto head = std::string ("<PLUGINSTATE");
    const auto padding = std::string ("pad=\"\"").size() + 1;
    // The padding is worked out so the result is exactly length bytes: head plus ` pad="` (6) plus
    // the x's plus the closing quote (1) plus the rest of the text equals text.size() + 7 + x's.
    // For a 200-byte text and a length of 1000, 793 x's are inserted, so length must be at least
    // text.size() + 7.
    const auto padded = head + " pad=\"" + std::string (length - text.size() - padding, 'x') + "\"" + text.substr (head.size());
    return wrapText (padded, static_cast<int> (padded.size()));
}

struct LoadRow
{
    const char* name;
    // Makes what the user picks, in the given folder.
    std::function<juce::File (const juce::File&)> make;
    // Whether load is expected to return true and set the rate to rateInTheFile; otherwise the
    // rate must stay at rateBefore.
    bool loads;
};

juce::File regularFile (const juce::File& folder, const juce::MemoryBlock& bytes)
{
    const auto file = folder.getChildFile ("picked.state");
    // An empty File on a failed write lets the test's ASSERT_NE stop before loading from a setup
    // that did not work.
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
}

const LoadRow loadRows[] = {
    { "a state saved earlier",
      [] (const juce::File& folder)
      {
          PluginProcessor other;
          setRate (other, rateInTheFile);
          const auto file = folder.getChildFile ("saved.state");
          // A separate processor writes the file, so the processor under test only gets
          // rateInTheFile by reading it.
          return StateFile::save (other, file) ? file : juce::File();
      },
      true },
    { "a state as long as the longest read",
      [] (const juce::File& folder) { return regularFile (folder, stateOfTextLength ((size_t) maximumStateTextBytes)); },
      true },
    { "a state one byte longer",
      [] (const juce::File& folder) { return regularFile (folder, stateOfTextLength ((size_t) maximumStateTextBytes + 1)); },
      false },
    { "a named pipe",
      [] (const juce::File& folder)
      {
          const auto pipe = folder.getChildFile ("pipe.state");
          return testing_support::makeNamedPipe (pipe) ? pipe : juce::File();
      },
      false },
    { "a device without end", [] (const juce::File&) { return juce::File ("/dev/zero"); }, false },
    { "a folder", [] (const juce::File& folder) { return folder; }, false },
};

using StateFileTest = TemporaryHomeTest;
} // namespace

// The file size limit stands for a full disk: the save is cut short there.
TEST_F (StateFileTest, ASaveThatCannotBeWrittenWholeLeavesWhatWasThere)
{
    PluginProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    for (const auto hadAFile : { true, false })
    {
        SCOPED_TRACE (hadAFile ? "over a file saved earlier" : "where there was no file");
        const auto folder = home().getChildFile (hadAFile ? "over" : "new");
        ASSERT_TRUE (folder.createDirectory());

        const auto file = folder.getChildFile ("session.state");
        // The earlier content is 40 bytes longer than the new state, so a partial overwrite or a
        // truncation would both show up as different bytes.
        const std::string earlier (state.getSize() + 40, 'e');

        if (hadAFile)
        {
            ASSERT_TRUE (file.replaceWithData (earlier.data(), earlier.size()));
        }

        const auto namesBefore = namesIn (folder).joinIntoString (", ");
        std::optional<bool> saved;
        {
            // The limit lets through half the state's bytes, so the save always runs out part way.
            // The inner scope lifts the limit before the checks below touch the file system.
            const ShortWrites shortWrites (state.getSize() / 2);
            ASSERT_TRUE (shortWrites.isInPlace());
            saved = StateFile::save (processor, file);
        }

        // The optional is set only if the save ran, and an ASSERT above would have left the test
        // first.
        EXPECT_FALSE (*saved) << "a cut save counted as saved";
        EXPECT_EQ (file.exists(), hadAFile);

        if (hadAFile)
        {
            EXPECT_EQ (bytesOf (file), earlier);
        }

        // The same names as before means the save left no temporary or partial file behind next to
        // the target.
        EXPECT_EQ (namesIn (folder).joinIntoString (", "), namesBefore);
    }
}

TEST_F (StateFileTest, OnlyARegularFileWithinTheCapIsLoaded)
{
    for (const auto& row : loadRows)
    {
        SCOPED_TRACE (row.name);
        const auto folder = home().getChildFile ("picks");
        // Each row starts from an empty folder, so files or a pipe from an earlier row cannot be
        // picked by mistake.
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());

        const auto picked = row.make (folder);
        ASSERT_NE (picked, juce::File());

        PluginProcessor processor;
        setRate (processor, rateBefore);

        std::optional<bool> loaded;
        const auto load = [&] { loaded = StateFile::load (processor, picked); };

        // A pipe that is opened is released at once, so that a load which
        // opens it ends and the test sees it.
        if (testing_support::isNamedPipe (picked))
        {
            EXPECT_TRUE (testing_support::runsWithoutOpening (picked, load)) << "the pipe was opened";
        }
        else
        {
            load();
        }

        EXPECT_EQ (*loaded, row.loads);
        // The rate check backs up the return value: a refused load must not have applied part of
        // the state.
        EXPECT_FLOAT_EQ (processor.rateParameter->get(), row.loads ? rateInTheFile : rateBefore);
    }
}
