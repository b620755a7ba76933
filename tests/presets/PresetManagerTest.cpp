/*
 * Exercises PresetManager on real files in a temporary home: where its folders live, how a preset
 * name becomes a file name, which files count as presets, how saving writes or refuses with a
 * message, how the built-in preset is installed and kept current, and how loading applies a preset
 * to a PluginProcessor and clears its undo history. The fixture owns a processor, an UndoManager
 * and a manager. Its helpers write raw XML, save a user preset through savePreset, and record an
 * undoable rate change so that a test can see whether the history was cleared. The later tests
 * place hostile XML and a named pipe under preset names and check that nothing is parsed, opened
 * or listed.
 */
#include "core/Constants.h"
#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/UndoableStateCommand.h"
#include "support/NamedPipe.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
class PresetManagerTest : public TemporaryHomeTest
{
protected:
    juce::File expectedRoot() const
    {
        // The expected root: the Documents folder of the temporary home, plus the product's preset
        // path.
        return home().getChildFile ("Documents").getChildFile (constants::presetRootPath());
    }

    juce::File defaultPresetFile() const
    {
        // Goes through getPresetFile, so tests follow whatever name cleaning the manager applies
        // to the built-in name.
        return manager.getPresetFile ("Default Preset", PresetManager::defaultKind);
    }

    static void writeXml (const juce::File& file, const juce::String& xml)
    {
        // A failing ASSERT inside a void helper returns only from the helper, so the calling test
        // goes on and reports its own failures.
        ASSERT_TRUE (file.replaceWithText (xml));
    }

    // A preset file as the save dialog would write it, at the given rate.
    void writeUserPreset (const juce::String& name, float rateHz, const juce::String& presetName)
    {
        // The preset name stored inside the state may differ from the file name given to
        // savePreset.
        const auto state = StateCoordinator::createState (rateHz, PresetState (false, presetName));
        // savePreset returns an empty string on success and a message otherwise.
        ASSERT_EQ (manager.savePreset (name, state, PresetManager::userKind), "");
    }

    // A step in the history, so that a test can see whether it was cleared.
    void performRateGesture (float fromHz, float toHz)
    {
        // Opening a new transaction makes the action its own undo step, so canUndo is true until
        // something clears the history.
        undoManager.beginNewTransaction ("Rate Change");
        // UndoManager::perform takes ownership of the raw pointer, hence release() on the unique
        // pointer.
        undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, fromHz, toHz).release());
    }

    PluginProcessor processor;
    // JUCE arguments: the most units of work to keep, and the fewest transactions to keep.
    juce::UndoManager undoManager { 30000, 30 };
    // Declared after the processor, so it is built after it. Its folders already exist when a test
    // starts, as the first test checks.
    PresetManager manager;
};
} // namespace

TEST_F (PresetManagerTest, FoldersAreMadeInTheUsersDocuments)
{
    EXPECT_EQ (manager.rootFolder, expectedRoot());
    EXPECT_EQ (manager.userFolder, expectedRoot().getChildFile ("User Presets"));
    EXPECT_EQ (manager.defaultFolder, expectedRoot().getChildFile ("Default Presets"));

    for (const auto& folder : { manager.rootFolder, manager.userFolder, manager.defaultFolder })
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    // Names come back from file names without their last extension, so the
    // extension must have exactly one dot, at its start.
    EXPECT_TRUE (manager.extension.startsWith ("."));
    // Something like ".a.b" would fail here: its last dot is at index 2, so a name would come back
    // with ".a" still attached.
    EXPECT_EQ (manager.extension.lastIndexOfChar ('.'), 0);
}

TEST_F (PresetManagerTest, NamesBecomeCleanFileNames)
{
    struct Case
    {
        juce::String name;
        int kind;
        juce::String fileName;
    };

    // Names are trimmed first and then stripped of characters that files cannot carry. So "/ lead"
    // keeps its space, and "../../x" loses only its slashes, giving "....x". Any kind other than
    // defaultKind, 7 included, goes to the user folder.
    const Case cases[] = {
        { "a/b?", PresetManager::userKind, "ab" },
        { "  Warm Tape  ", PresetManager::userKind, "Warm Tape" },
        { "x<>:\"/\\|?*y", PresetManager::userKind, "xy" },
        { "/ lead", PresetManager::userKind, " lead" }, // trimmed before cleaning, not after
        { "Default Preset", PresetManager::defaultKind, "Default Preset" },
        { "Other kinds", 7, "Other kinds" },
        // Taken literally, never as a path: a file already in the folder is
        // found under the name it is listed by, and nothing leads elsewhere.
        { "~x", PresetManager::userKind, "~x" },
        { "~", PresetManager::userKind, "~" },
        { ".x", PresetManager::userKind, ".x" },
        { "..", PresetManager::userKind, ".." },
        { "../../x", PresetManager::userKind, "....x" },
        { "~/x", PresetManager::defaultKind, "~x" },
        { "a\tb", PresetManager::userKind, "a\tb" },
        { "\x01", PresetManager::userKind, "\x01" },
        { juce::String::repeatedString ("a", 240), PresetManager::userKind, juce::String::repeatedString ("a", 240) },
    };

    for (const auto& c : cases)
    {
        // Mirrors the rule under test: the default folder only for defaultKind, the user folder
        // for every other kind.
        const auto folder = c.kind == PresetManager::defaultKind ? manager.defaultFolder : manager.userFolder;
        const auto file = manager.getPresetFile (c.name, c.kind);
        EXPECT_EQ (file.getParentDirectory().getFullPathName(), folder.getFullPathName()) << c.name;
        EXPECT_EQ (file.getFileName(), c.fileName + manager.extension) << c.name;
    }
}

TEST_F (PresetManagerTest, NamesAreListedSortedIgnoringCase)
{
    // Empty files are enough, since listing looks only at names and not at contents.
    for (const auto* name : { "b", "A", "c" })
        ASSERT_TRUE (manager.userFolder.getChildFile (name + manager.extension).create());

    // Neither other files nor folders nor presets in subfolders are presets.
    ASSERT_TRUE (manager.userFolder.getChildFile ("notes.txt").create());
    ASSERT_TRUE (manager.userFolder.getChildFile ("folder" + manager.extension).createDirectory());
    ASSERT_TRUE (manager.userFolder.getChildFile ("sub").getChildFile ("deep" + manager.extension).create());

    // Sorted without regard to case, so "A" comes before "b". Only files with the extension
    // directly in the folder are listed.
    EXPECT_EQ (manager.getPresetNames (PresetManager::userKind), juce::StringArray ({ "A", "b", "c" }));
    EXPECT_TRUE (manager.getPresetNames (PresetManager::defaultKind).isEmpty());
}

TEST_F (PresetManagerTest, ASavedPresetIsTheTreeAsXmlText)
{
    const auto tree = processor.createPluginState();
    // The leading and trailing spaces are trimmed, so the file is found as "My Preset" below.
    ASSERT_EQ (manager.savePreset ("  My Preset ", tree, PresetManager::userKind), "");

    const auto file = manager.userFolder.getChildFile ("My Preset" + manager.extension);
    const auto text = file.loadFileAsString();
    // The file must begin with the UTF-8 XML declaration followed by CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (tree));
    // User presets carry no pluginVersion attribute; only the built-in preset is stamped with one,
    // as a later test shows.
    EXPECT_FALSE (xml->hasAttribute ("pluginVersion"));

    EXPECT_EQ (manager.getPresetNames (PresetManager::userKind), juce::StringArray ("My Preset"));
}

TEST_F (PresetManagerTest, SavingRecreatesAFolderDeletedMeanwhile)
{
    // Removes the folders the manager made on construction, so the save must create them again
    // itself.
    ASSERT_TRUE (manager.rootFolder.deleteRecursively());

    EXPECT_EQ (manager.savePreset ("Back", processor.createPluginState(), PresetManager::userKind), "");
    EXPECT_TRUE (manager.getPresetFile ("Back", PresetManager::userKind).existsAsFile());
}

TEST_F (PresetManagerTest, FailedSavesSayWhyAndWriteNothing)
{
    struct Case
    {
        const char* what;
        juce::String name;
        bool validTree;
        std::function<void()> prepare;
        std::function<juce::String()> expected;
    };

    // Each expected message is a function, called only after the case's prepare step has run, so
    // the path in the message is the one getPresetFile gives at that moment.
    const auto nothing = [] {};
    const auto emptyName = [] { return juce::String ("Preset name is empty"); };
    const auto notVisible = [this] (const juce::String& name)
    {
        return [this, name]
        {
            return "Preset file would not be a visible file directly in the preset folder: "
                 + manager.getPresetFile (name, PresetManager::userKind).getFullPathName();
        };
    };
    const auto notWritten = [this] (const juce::String& name)
    {
        return [this, name]
        {
            return "Failed to write preset file: " + manager.getPresetFile (name, PresetManager::userKind).getFullPathName();
        };
    };
    // A character that takes three bytes in UTF-8, repeated 200 times: 200 characters but 600
    // bytes, too long for a file name.
    const auto threeByteName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 200);
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    // Names that clean to nothing, or to nothing visible, are reported as empty. Names that would
    // make a hidden file or carry tabs or control characters are reported as not visible. Names
    // too long for the file system, or blocked by a folder, fail at the write.
    const Case cases[] = {
        { "empty name", "", true, nothing, emptyName },
        { "blank name", "   ", true, nothing, emptyName },
        { "only characters that files cannot carry", "???", true, nothing, emptyName },
        { "a slash", "/", true, nothing, emptyName },
        // Nothing that can be seen: a blank item in the menu.
        { "a lone zero-width space", utf8 (u8"\u200B"), true, nothing, emptyName },
        { "a lone no-break space", utf8 (u8"\u00A0"), true, nothing, emptyName },
        { "a lone ideographic space", utf8 (u8"\u3000"), true, nothing, emptyName },
        { "only marks, joiners and separators",
          utf8 (u8"\u200F\uFEFF\u2028\u202E\u200D\u2066"), true, nothing, emptyName },
        { "a lone Hangul filler", utf8 (u8"\u3164"), true, nothing, emptyName },
        { "a lone soft hyphen", utf8 (u8"\u00AD"), true, nothing, emptyName },
        { "a lone blank braille pattern", utf8 (u8"\u2800"), true, nothing, emptyName },
        { "a Hangul filler and a grapheme joiner", utf8 (u8"\u115F\u034F"), true, nothing, emptyName },
        { "only invisible operators, selectors and tags",
          utf8 (u8"\u2061\u206A\uFE0F\U000E0067\U000E007F"), true, nothing, emptyName },
        { "invalid tree", "Fine", false, nothing, [] { return juce::String ("Could not convert ValueTree to XML"); } },
        { "file cannot be written",
          juce::String::repeatedString ("n", 300),
          true,
          nothing,
          [this]
          {
              // Built from the same 300-character name, so the message holds whatever path the
              // manager derives from it.
              return "Failed to write preset file: "
                   + manager.getPresetFile (juce::String::repeatedString ("n", 300), PresetManager::userKind).getFullPathName();
          } },
        // Too long once the temporary file's suffix is added to the name.
        { "240 characters", juce::String::repeatedString ("n", 240), true, nothing, notWritten (juce::String::repeatedString ("n", 240)) },
        { "500 characters", juce::String::repeatedString ("n", 500), true, nothing, notWritten (juce::String::repeatedString ("n", 500)) },
        { "200 three-byte characters", threeByteName, true, nothing, notWritten (threeByteName) },
        { "a folder where the file belongs",
          "Taken",
          true,
          [this] { manager.userFolder.getChildFile ("Taken" + manager.extension).getChildFile ("inside").create(); },
          notWritten ("Taken") },
        // A file that file managers hide, or whose name holds what nobody can see.
        { "a leading dot", ".x", true, nothing, notVisible (".x") },
        { "a dot after a zero-width space", utf8 (u8"\u200B.x"), true, nothing, notVisible (utf8 (u8"\u200B.x")) },
        { "a dot after a no-break space", utf8 (u8"\u00A0.x"), true, nothing, notVisible (utf8 (u8"\u00A0.x")) },
        { "a dot after a byte-order mark and a line separator",
          utf8 (u8"\uFEFF\u2028.x"), true, nothing, notVisible (utf8 (u8"\uFEFF\u2028.x")) },
        { "a dot after an invisible operator", utf8 (u8"\u2061.x"), true, nothing, notVisible (utf8 (u8"\u2061.x")) },
        { "a dot after a deprecated format character", utf8 (u8"\u206A.x"), true, nothing, notVisible (utf8 (u8"\u206A.x")) },
        { "a dot after a Hangul filler and a blank braille pattern",
          utf8 (u8"\u3164\u2800.x"), true, nothing, notVisible (utf8 (u8"\u3164\u2800.x")) },
        { "two dots", "..", true, nothing, notVisible ("..") },
        { "a way up and out", "../../x", true, nothing, notVisible ("../../x") },
        { "a tab", "a\tb", true, nothing, notVisible ("a\tb") },
        { "a control character", "\x01", true, nothing, notVisible ("\x01") },
        // Last: it leaves no folder to write into.
        { "folder cannot be made",
          "Fine",
          true,
          [this]
          {
              // A plain file now sits where the root folder was, so neither it nor the user folder
              // below it can be created.
              manager.rootFolder.deleteRecursively();
              manager.rootFolder.replaceWithText ("a file where the folder belongs");
          },
          [this] { return "Cannot create preset folder: " + manager.userFolder.getFullPathName(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Runs before the tree is built and the save is tried, so the obstacle is in place when
        // savePreset runs.
        c.prepare();

        // A default-constructed ValueTree is invalid, which the save reports as a failed XML
        // conversion.
        const auto tree = c.validTree ? processor.createPluginState() : juce::ValueTree();
        EXPECT_EQ (manager.savePreset (c.name, tree, PresetManager::userKind), c.expected());
        EXPECT_TRUE (manager.getPresetNames (PresetManager::userKind).isEmpty());
        // A file named only by the extension would be what an empty name leaves behind.
        EXPECT_FALSE (manager.userFolder.getChildFile (manager.extension).exists());
        // Not even the temporary file of a write that failed stays behind.
        EXPECT_TRUE (manager.userFolder.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }
}

namespace
{
// Puts the test back where it ran, however the test ends.
class WorkingFolderRestorer
{
public:
    // Records the current working folder at construction; the destructor makes it current again,
    // even when an ASSERT ends the test early.
    WorkingFolderRestorer() : previous (juce::File::getCurrentWorkingDirectory()) {}
    ~WorkingFolderRestorer() { previous.setAsCurrentWorkingDirectory(); }

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (WorkingFolderRestorer)
};

// Hidden files and folders included.
juce::StringArray everythingIn (const juce::File& folder)
{
    juce::StringArray paths;

    // Recursive, and covers both files and folders, so anything a save creates anywhere under the
    // given folder is found.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getFullPathName());

    return paths;
}
} // namespace

TEST_F (PresetManagerTest, SavedPresetsAreVisibleFilesDirectlyInTheUserFolder)
{
    // Whatever the name, nothing lands where the host happens to run, not
    // even for an instant: the host's working folder is gone while it saves,
    // so any file made there on the way would fail the save.
    const WorkingFolderRestorer restorer;
    // The working folder is created, made current, then deleted, so any write to a relative path
    // during a save fails.
    const auto workingFolder = home().getChildFile ("working folder");
    ASSERT_TRUE (workingFolder.createDirectory());
    ASSERT_TRUE (workingFolder.setAsCurrentWorkingDirectory());
    ASSERT_TRUE (workingFolder.deleteRecursively());
    // Everything under the home before the saves, used later to find exactly what the saves added.
    const auto before = everythingIn (home());

    // Three-byte characters are repeated longest / 3 times, so that name stays within the byte
    // limit.
    const auto longest = PresetManager::getLongestNameBytes();
    const auto euro = juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"));

    struct Case
    {
        const char* what;
        juce::String name;
    };

    const Case cases[] = {
        { "a leading tilde", "~x" },
        { "only a tilde", "~" },
        { "a tilde and a slash", "~/evil" },
        { "the longest name", juce::String::repeatedString ("n", longest) },
        { "the longest name in three-byte characters", juce::String::repeatedString (euro, longest / 3) },
        { "the longest name after a tilde", "~" + juce::String::repeatedString ("t", longest - 1) },
        { "a tilde and a dot", "~.x" },
        // Whatever can be seen is kept, with what shapes it.
        { "other scripts, a combining mark and an emoji sequence",
          juce::String::fromUTF8 (u8"\u041A\u043B\u044E\u0447 e\u0301 \U0001F468\u200D\U0001F469") },
        { "a no-break space inside", juce::String::fromUTF8 (u8"a\u00A0b") },
        { "a joiner between two letters", juce::String::fromUTF8 (u8"Lead\u200DX") },
        { "an emoji with its variation selector last", juce::String::fromUTF8 (u8"Love \u2764\uFE0F") },
        { "a region's flag last",
          juce::String::fromUTF8 (u8"Home \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto error = manager.savePreset (c.name, processor.createPluginState(), PresetManager::userKind);
        EXPECT_EQ (error, "");

        // Skips the file checks for a failed save, so one failure is not reported several times
        // over.
        if (error.isNotEmpty())
            continue;

        const auto file = manager.getPresetFile (c.name, PresetManager::userKind);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory().getFullPathName(), manager.userFolder.getFullPathName());
        EXPECT_FALSE (file.isHidden());
        // Listed under the cleaned name, e.g. "~/evil" appears as "~evil".
        EXPECT_TRUE (manager.getPresetNames (PresetManager::userKind).contains (PresetManager::cleanPresetName (c.name)));
    }

    // One entry per case shows that no two names cleaned to the same file and no save overwrote
    // another.
    EXPECT_EQ (manager.userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(),
               (int) std::size (cases));
    // Saving did not recreate the deleted working folder.
    EXPECT_FALSE (workingFolder.exists());

    // Hidden files too: the presets are all that the saves added.
    juce::StringArray added;
    for (const auto& path : everythingIn (home()))
        if (! before.contains (path))
            added.add (path);

    juce::StringArray presets;
    for (const auto& file : manager.userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        presets.add (file.getFullPathName());

    // The order does not matter here, only membership, so both lists are sorted the same way
    // before they are compared.
    added.sort (false);
    presets.sort (false);
    EXPECT_EQ (added, presets);
}

TEST_F (PresetManagerTest, ThePluginVersionIsReadFromTheRootElement)
{
    const auto folder = manager.userFolder;
    // One file with a version, one without, and one that is not XML at all.
    writeXml (folder.getChildFile ("versioned.xml"), "<PLUGINSTATE version=\"1\" pluginVersion=\"0.9.1\"/>");
    writeXml (folder.getChildFile ("plain.xml"), "<PLUGINSTATE version=\"1\"/>");
    writeXml (folder.getChildFile ("broken.xml"), "not xml at all");

    struct Case
    {
        juce::File file;
        juce::String version;
    };

    // A file with no version, broken XML, a missing file, a folder and a default File all read as
    // an empty version rather than an error.
    const Case cases[] = {
        { folder.getChildFile ("versioned.xml"), "0.9.1" },
        { folder.getChildFile ("plain.xml"), "" },
        { folder.getChildFile ("broken.xml"), "" },
        { folder.getChildFile ("missing.xml"), "" },
        { folder, "" },
        { juce::File(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::readPluginVersion (c.file), c.version) << c.file.getFullPathName();
}

TEST_F (PresetManagerTest, TheBuiltInPresetIsWrittenWithTheCurrentVersion)
{
    // Writes the built-in preset into the default folder, stamped with the current version.
    manager.installBuiltInPresets();

    const auto xml = juce::parseXML (defaultPresetFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), constants::versionText());

    const auto tree = juce::ValueTree::fromXml (*xml);
    // Two children in a fixed order: the internal state first, then the parameter state.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "InternalState");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "ParameterState");

    const auto presetTree = tree.getChild (0).getChildWithName ("PresetTree");
    EXPECT_FALSE (static_cast<bool> (presetTree["isPresetDirty"]));
    EXPECT_EQ (presetTree["presetName"].toString(), "Default Preset");
    // The built-in rate is 36000 Hz, matching the default the debug report shows.
    EXPECT_EQ (static_cast<double> (tree.getChild (1).getChildWithName ("VaZeTree")["rateHz"]), 36000.0);

    EXPECT_EQ (manager.getPresetNames (PresetManager::defaultKind), juce::StringArray ("Default Preset"));
}

TEST_F (PresetManagerTest, TheBuiltInPresetIsRewrittenOnlyWhenItsVersionDiffers)
{
    // Carries the current version but different contents, so only a version check could leave it
    // alone.
    const auto handEdited = "<PLUGINSTATE pluginVersion=\"" + constants::versionText() + "\" edited=\"1\"/>";

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        bool rewritten;
    };

    // Rewritten when the version differs, is absent, or the file is gone. Hand edits under the
    // current version survive.
    const Case cases[] = {
        { "same version, changed contents", [&] { writeXml (defaultPresetFile(), handEdited); }, false },
        { "older version", [&] { writeXml (defaultPresetFile(), "<PLUGINSTATE pluginVersion=\"0.1\"/>"); }, true },
        { "no version", [&] { writeXml (defaultPresetFile(), "<PLUGINSTATE/>"); }, true },
        { "deleted", [&] { defaultPresetFile().deleteFile(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare();
        // For the deleted case this reads as an empty string, so the freshly written file counts
        // as changed.
        const auto before = defaultPresetFile().loadFileAsString();

        manager.installBuiltInPresets();

        EXPECT_EQ (PresetManager::readPluginVersion (defaultPresetFile()), constants::versionText());
        // Comparing the whole text shows whether the file was touched, not just whether its
        // version is now current.
        EXPECT_EQ (defaultPresetFile().loadFileAsString() != before, c.rewritten);
    }
}

TEST_F (PresetManagerTest, StrayBuiltInFilesGoButTheUsersOwnFilesStay)
{
    const auto inDefault = [this] (const juce::String& name) { return manager.defaultFolder.getChildFile (name); };
    const auto versioned = juce::String ("<PLUGINSTATE pluginVersion=\"0.5\"/>");

    // Only versioned preset files in the default folder that are not the built-in are removed.
    // Unversioned presets, files without the extension and anything in the user folder stay.
    // "default preset" goes too, because it differs in case from the built-in name.
    writeXml (inDefault ("Retired Preset" + manager.extension), versioned);
    writeXml (inDefault ("default preset" + manager.extension), versioned); // names compare case-sensitively
    writeXml (inDefault ("Mine" + manager.extension), "<PLUGINSTATE/>");
    writeXml (inDefault ("readme.txt"), versioned);
    writeXml (manager.userFolder.getChildFile ("Retired Preset" + manager.extension), versioned);

    manager.installBuiltInPresets();

    // "Mine" has no version and survives; the two stray versioned presets are gone.
    EXPECT_EQ (manager.getPresetNames (PresetManager::defaultKind), juce::StringArray ({ "Default Preset", "Mine" }));
    EXPECT_TRUE (inDefault ("readme.txt").existsAsFile());
    EXPECT_EQ (manager.getPresetNames (PresetManager::userKind), juce::StringArray ("Retired Preset"));
}

TEST_F (PresetManagerTest, LoadingTheBuiltInPresetResetsRatePresetAndHistory)
{
    manager.installBuiltInPresets();
    processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (8000.0f));
    performRateGesture (36000.0f, 8000.0f);
    // The rate change leaves the preset marked dirty, which the load must undo.
    ASSERT_TRUE (processor.getPresetState().isDirty());
    const auto counter = processor.stateChangeCounter.load();

    // The built-in name resolves to the default folder here, since no user preset has that name.
    manager.loadPreset (processor, undoManager, "Default Preset");

    EXPECT_NEAR (processor.rateParameter->get(), 36000.0f, 0.01f);
    EXPECT_FALSE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
    EXPECT_FALSE (undoManager.canUndo());
    // A full load raises the change counter by exactly two.
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 2);
}

TEST_F (PresetManagerTest, AUserPresetShadowsABuiltInOfTheSameName)
{
    manager.installBuiltInPresets();
    // A user file under the built-in name, at 1000 Hz, so the rate shows which file was loaded.
    writeUserPreset ("Default Preset", 1000.0f, "Default Preset");

    manager.loadPreset (processor, undoManager, "Default Preset");

    EXPECT_NEAR (processor.rateParameter->get(), 1000.0f, 0.01f);
}

TEST_F (PresetManagerTest, APresetThatCannotBeReadChangesNothing)
{
    manager.installBuiltInPresets();
    // A preset file whose contents are not XML.
    writeXml (manager.getPresetFile ("Garbled", PresetManager::userKind), "not xml at all");
    processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (8000.0f));
    performRateGesture (36000.0f, 8000.0f);
    const auto counter = processor.stateChangeCounter.load();
    const auto rate = processor.rateParameter->get();

    // An unreadable file, a missing name and an empty name must each leave rate, name, history and
    // counter untouched.
    for (const auto* name : { "Garbled", "Missing", "" })
    {
        manager.loadPreset (processor, undoManager, name);

        EXPECT_EQ (processor.rateParameter->get(), rate) << name;
        EXPECT_EQ (processor.getPresetState().getName(), "Default Preset") << name;
        EXPECT_TRUE (undoManager.canUndo()) << name;
        EXPECT_EQ (processor.stateChangeCounter.load(), counter) << name;
    }
}

TEST_F (PresetManagerTest, ATreeThatIsNotAppliedStillClearsTheHistory)
{
    // A saved state without its internal half is refused by the processor, but
    // the load itself went through.
    writeXml (manager.getPresetFile ("Half", PresetManager::userKind),
              "<PLUGINSTATE version=\"1\"><ParameterState version=\"1\">"
              "<VaZeTree version=\"1\" rateHz=\"1000.0\"/></ParameterState></PLUGINSTATE>");
    performRateGesture (36000.0f, 8000.0f);
    const auto counter = processor.stateChangeCounter.load();

    manager.loadPreset (processor, undoManager, "Half");

    // The rate is not applied, yet the history is cleared and the counter rises by one, one less
    // than a full load.
    EXPECT_NEAR (processor.rateParameter->get(), 8000.0f, 0.01f);
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 1);
}

TEST_F (PresetManagerTest, SavingTheCurrentSettingsNamesThemAndClearsTheHistory)
{
    performRateGesture (36000.0f, 8000.0f);
    const auto counter = processor.stateChangeCounter.load();

    // Saves the processor's current settings under a new name and, on success, makes that the
    // current preset.
    EXPECT_EQ (manager.saveUserPreset (processor, undoManager, "Crunch"), "");

    EXPECT_FALSE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Crunch");
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 2);
    // The processor's cached internal state XML carries the new name too.
    EXPECT_TRUE (processor.getCachedInternalStateXml().contains ("Crunch"));

    // The file holds the state under its new name.
    PluginProcessor other;
    juce::UndoManager otherHistory;
    manager.loadPreset (other, otherHistory, "Crunch");
    EXPECT_EQ (other.getPresetState().getName(), "Crunch");
    EXPECT_FALSE (other.getPresetState().isDirty());
    EXPECT_NEAR (other.rateParameter->get(), 8000.0f, 0.01f);
}

TEST_F (PresetManagerTest, AFailedSaveKeepsThePresetTheProcessorHad)
{
    performRateGesture (36000.0f, 8000.0f);
    const auto counter = processor.stateChangeCounter.load();
    const auto cached = processor.getCachedInternalStateXml();

    for (const auto& name : { juce::String ("???"), juce::String::repeatedString ("n", 300) })
    {
        EXPECT_NE (manager.saveUserPreset (processor, undoManager, name), "");

        EXPECT_TRUE (processor.getPresetState().isDirty());
        EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
        EXPECT_TRUE (undoManager.canUndo());
        EXPECT_EQ (processor.stateChangeCounter.load(), counter);
        EXPECT_EQ (processor.getCachedInternalStateXml(), cached);
    }
}

namespace
{
// Writes depth opening tags, then as many closing tags, e.g. depth 2 gives
// "<PLUGINSTATE><PLUGINSTATE></PLUGINSTATE></PLUGINSTATE>".
std::string nestedElements (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<PLUGINSTATE>";

    for (int i = 0; i < depth; ++i)
        text += "</PLUGINSTATE>";

    return text;
}

// Files that would take the parser's stack with them; whoever can write into
// the shared preset folders can put them there.
const std::vector<std::pair<const char*, std::string>> hostilePresetTexts {
    { "recursive entity in the text",
      R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PLUGINSTATE version="1" pluginVersion="&e;">&e;</PLUGINSTATE>)" },
    { "recursive entity in an attribute",
      R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "X&e;">]><PLUGINSTATE pluginVersion="&e;"/>)" },
    { "elements nested 34000 deep", nestedElements (34000) },
};
} // namespace

TEST_F (PresetManagerTest, AHostilePresetFileInEitherFolderIsNeverParsed)
{
    // Both folders are tried, since a preset may be read from either of them.
    for (const auto kind : { PresetManager::userKind, PresetManager::defaultKind })
    {
        for (const auto& [what, text] : hostilePresetTexts)
        {
            SCOPED_TRACE (juce::String (what) + (kind == PresetManager::userKind ? " in the user folder" : " in the default folder"));
            // Fresh folders each round, so no case inherits files from an earlier one.
            manager.userFolder.deleteRecursively();
            manager.defaultFolder.deleteRecursively();
            manager.userFolder.createDirectory();
            manager.defaultFolder.createDirectory();

            const auto hostile = manager.getPresetFile ("Hostile", kind);
            writeXml (hostile, text);
            // Under the built-in name as well, where every editor opening reads it.
            writeXml (manager.getPresetFile ("Default Preset", kind), text);

            // Reading the version of a hostile file gives nothing.
            EXPECT_EQ (PresetManager::readPluginVersion (hostile), "");

            manager.installBuiltInPresets();

            // The built-in file is written afresh; a file that says nothing of
            // a version is the user's and stays.
            EXPECT_EQ (PresetManager::readPluginVersion (defaultPresetFile()), constants::versionText());
            // The hostile file states no readable version, so installing leaves it in place as a
            // user file.
            EXPECT_TRUE (hostile.existsAsFile());

            processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (8000.0f));
            performRateGesture (36000.0f, 8000.0f);
            const auto counter = processor.stateChangeCounter.load();

            // Loading the hostile preset must change nothing: the rate stays 8000 Hz, the history
            // stays undoable, and the counter does not move.
            manager.loadPreset (processor, undoManager, "Hostile");

            EXPECT_NEAR (processor.rateParameter->get(), 8000.0f, 0.01f);
            EXPECT_TRUE (undoManager.canUndo());
            EXPECT_EQ (processor.stateChangeCounter.load(), counter);
        }
    }
}

TEST_F (PresetManagerTest, ANamedPipeAmongThePresetsIsNeitherReadNorListed)
{
    struct Case
    {
        const char* what;
        juce::String name;
        int kind;
        // True only when the pipe is skipped and the name then resolves to the installed built-in,
        // which resets the rate to 36000 Hz.
        bool loadsTheBuiltIn; // the name falls through to the built-in preset
    };

    // Only the last case loads anything. There the pipe sits in the user folder, so loading by
    // name reaches the built-in installed in the default folder instead.
    const Case cases[] = {
        { "under the built-in name in the default folder", "Default Preset", PresetManager::defaultKind, false },
        { "under another name in the default folder", "Old Built-In", PresetManager::defaultKind, false },
        { "in the user folder", "Mine", PresetManager::userKind, false },
        { "under the built-in name in the user folder", "Default Preset", PresetManager::userKind, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.userFolder.deleteRecursively();
        manager.defaultFolder.deleteRecursively();
        manager.userFolder.createDirectory();
        manager.defaultFolder.createDirectory();

        // The test reaches the pipe by a name of its own.
        const auto pipe = home().getChildFile ("pipe");
        // Removes the name left by the previous round; the hard link under the preset name went
        // with its folder.
        pipe.deleteFile();
        ASSERT_TRUE (testing_support::makeNamedPipe (pipe));
        const auto file = manager.getPresetFile (c.name, c.kind);
        // POSIX link adds a second name for the same pipe and returns 0 on success, so the preset
        // path now is the pipe.
        ASSERT_EQ (::link (pipe.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (8000.0f));
        juce::StringArray names;

        // What opening the editor and then the preset menu does.
        EXPECT_TRUE (testing_support::runsWithoutOpening (pipe, [&]
        {
            // Installing, listing and loading are the three paths that could open a preset file.
            manager.installBuiltInPresets();
            names = manager.getPresetNames (c.kind);
            manager.loadPreset (processor, undoManager, c.name);
        })) << "a preset reader opened the pipe";

        // Even under the built-in name in the default folder, installing does not replace the pipe
        // with a fresh file.
        EXPECT_TRUE (testing_support::isNamedPipe (file)) << "left as it is";
        EXPECT_FALSE (names.contains (c.name));
        // The rate keeps 8000 Hz unless the built-in was loaded instead of the pipe.
        EXPECT_NEAR (processor.rateParameter->get(), c.loadsTheBuiltIn ? 36000.0f : 8000.0f, 0.01f);
    }
}
