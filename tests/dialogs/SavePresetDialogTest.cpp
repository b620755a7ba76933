/*
 * Drives the save-preset dialog the way a user does and checks what reaches disk and the plugin
 * state. SetUp moves the working directory into an empty folder under home(), opens the editor and
 * performs one undoable rate change, so the preset state starts dirty with history to clear. Each
 * test sets the request flag through openDialog, clicks into the name box and types or pastes,
 * then presses a key or clicks a button and waits for the section to drop the dialog. The checks
 * then read the user preset folder, the preset state's name and dirty flag, the undo history, the
 * state-change counter, the request flag and the editor's status text.
 */
#include "DialogTesting.h"

#include "core/PresetManager.h"
#include "core/UndoableStateCommand.h"
#include "editor/DialogTextInput.h"
#include "editor/PresetNaming.h"
#include "editor/QLSavePresetDialog.h"
#include "editor/SvgButton.h"

using namespace dialog_testing;

namespace
{
class SavePresetDialogTest : public EditorDialogsTest
{
protected:
    void SetUp() override
    {
        // Wherever the host runs, nothing lands there.
        previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
        // If the folder cannot be created or entered, the test stops before the editor opens.
        ASSERT_TRUE (workingFolder().createDirectory());
        ASSERT_TRUE (workingFolder().setAsCurrentWorkingDirectory());

        openEditor();
        // A change since the last save, so that the test can see the history
        // cleared and the preset state move.
        editor().undoManager.beginNewTransaction ("Rate Change");
        // The load check in the first test expects the rate parameter at 8000 after this action.
        // The history now holds one undoable step, which a save must clear and a cancel must keep.
        editor().undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, 36000.0f, 8000.0f).release());
        ASSERT_TRUE (processor.getPresetState().isDirty());
    }

    void TearDown() override
    {
        // The working directory is restored only after the base teardown has run.
        EditorDialogsTest::TearDown();
        previousWorkingFolder.setAsCurrentWorkingDirectory();
    }

    juce::File workingFolder() const { return home().getChildFile ("working folder"); }

    bool workingFolderIsEmpty() const
    {
        // The search is recursive with the pattern "*", so any file or folder anywhere below the
        // working folder makes it non-empty; each save case asserts that none appears.
        return workingFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty();
    }

    QLSavePresetDialog* heldDialog() const { return section().savePresetDialog.get(); }
    PresetManager& presets() const { return *editor().presetManager; }

    // Waits until the held dialog is showing, not only created. It throws because gtest's ASSERT
    // macros can only be used in functions that return void, and this one returns a reference.
    QLSavePresetDialog& openDialog()
    {
        requestSavePresetDialog();
        if (! waitFor ([&] { return heldDialog() != nullptr && heldDialog()->isShowing(); }, "the save-preset dialog shows"))
            throw std::runtime_error ("the save-preset dialog did not open");
        return *heldDialog();
    }

    DialogTextInput& nameInput() const { return findChildWithId<DialogTextInput> (*heldDialog(), "savePresetNameInput"); }
    SvgButton& saveButton() const { return findChildWithId<SvgButton> (*heldDialog(), "savePresetSaveButton"); }
    SvgButton& cancelButton() const { return findChildWithId<SvgButton> (*heldDialog(), "savePresetCancelButton"); }

    // Clicks into the name box and types, as the user does.
    void typeName (const juce::String& name)
    {
        auto& input = nameInput();
        clickOn (*heldDialog(), input);
        // Typing before the box is in edit mode with keyboard focus would send the keys elsewhere.
        ASSERT_TRUE (waitFor ([&] { return input.isBeingEdited() && input.getCurrentTextEditor()->hasKeyboardFocus (false); },
                              "the name box takes the keyboard"));
        typeText (*heldDialog(), name);
        // The dialog copies the text editor's contents into presetName; waiting for the two to
        // match makes sure that the return key pressed next saves the typed name.
        ASSERT_TRUE (waitFor ([&] { return heldDialog()->presetName == input.getCurrentTextEditor()->getText(); },
                              "the dialog holds the typed name"));
    }

    // Clicks into the name box and pastes, as the user does with a name from
    // elsewhere; a paste brings characters that typing cannot.
    void pasteName (const juce::String& name)
    {
        auto& input = nameInput();
        clickOn (*heldDialog(), input);
        ASSERT_TRUE (waitFor ([&] { return input.isBeingEdited() && input.getCurrentTextEditor()->hasKeyboardFocus (false); },
                              "the name box takes the keyboard"));
        // The clipboard is filled only once the box has focus. commandModifier is JUCE's Command
        // key on macOS and Ctrl elsewhere, so the key press is a paste on each platform.
        juce::SystemClipboard::copyTextToClipboard (name);
        pressKey (*heldDialog(), juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
        // isNotEmpty is needed because before the paste lands, presetName and the box are both
        // empty and would already match.
        ASSERT_TRUE (waitFor ([&] { return heldDialog()->presetName.isNotEmpty()
                                           && heldDialog()->presetName == input.getCurrentTextEditor()->getText(); },
                              "the dialog holds the pasted name"));
    }

    void enterName (const juce::String& name, bool pasted)
    {
        // An empty name that is not pasted enters nothing at all, so return is pressed on an
        // untouched, empty box.
        if (pasted)
            pasteName (name);
        else if (name.isNotEmpty())
            typeName (name);
    }

    ::testing::AssertionResult waitUntilClosed()
    {
        return waitFor ([&] { return heldDialog() == nullptr; }, "the dialog closes");
    }

    void writeUserPreset (const juce::String& name)
    {
        // savePreset returns its error text, empty on success, and this writes the preset straight
        // to the user folder without the dialog.
        ASSERT_EQ (presets().savePreset (name, processor.createPluginState(), PresetManager::userKind), "");
    }

    juce::StringArray userPresets() const { return presets().getPresetNames (PresetManager::userKind); }

    // Hidden ones too: a file manager would not show them.
    juce::StringArray everythingInTheUserFolder() const
    {
        juce::StringArray names;

        for (const auto& file : presets().userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

        // Sorted ignoring case, the same way the tests sort the names they expect.
        names.sort (true);
        return names;
    }

    juce::File previousWorkingFolder;
};

const auto euro = juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"));

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST_F (SavePresetDialogTest, TypingANameAndPressingReturnSavesItAsAUserPreset)
{
    // Read before the dialog opens. A successful save moves the counter by exactly two, while
    // cancel, a failed write and an unusable name leave it unchanged.
    const auto counter = processor.stateChangeCounter.load();
    auto& dialog = openDialog();

    typeName ("Crunchy");
    pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntilClosed());

    EXPECT_TRUE (presets().getPresetFile ("Crunchy", PresetManager::userKind).existsAsFile());
    EXPECT_EQ (userPresets(), juce::StringArray ("Crunchy"));
    EXPECT_FALSE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Crunchy");
    // Saving clears the undo history and marks the state clean under the new name.
    EXPECT_FALSE (editor().undoManager.canUndo());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 2);
    EXPECT_FALSE (processor.savePresetDialogRequested.load());
    EXPECT_TRUE (editor().statusText.isEmpty());

    // The file holds the settings under the new name.
    PluginProcessor other;
    juce::UndoManager otherHistory;
    presets().loadPreset (other, otherHistory, "Crunchy");
    EXPECT_EQ (other.getPresetState().getName(), "Crunchy");
    EXPECT_NEAR (other.rateParameter->get(), 8000.0f, 0.01f);
}

TEST_F (SavePresetDialogTest, TheTypedNameIsCleanedAndNeverReplacesAUserPreset)
{
    // A file name may have 255 bytes; the temporary file written beside the
    // preset adds up to 17 bytes and ".vzpreset" 9, and " 9999" is kept for
    // the number that makes a name unique.
    ASSERT_EQ (preset_naming::getLongestBaseNameBytes(), 224);
    // 255 − 17 − 9 − 5 = 224, the byte budget for a base name before a number is added.
    const auto longestBase = juce::String::repeatedString ("a", 224);

    struct Case
    {
        const char* what;
        juce::StringArray existing;
        juce::String typed;
        juce::String saved;
        bool pasted = false;
    };

    // Each row starts from a user folder holding only its existing names. The saved name is the
    // typed one after cleaning, with " 2", " 3" and so on added if it is taken. The number goes on
    // the whole cleaned name, so "Name 2" with "Name 2" taken becomes "Name 2 2". A name counts as
    // taken regardless of case, as "loud" against "LOUD" shows. Of the three-byte characters 74
    // fit in the 224 bytes, since 74 × 3 = 222 and 75 × 3 = 225.
    const Case cases[] = {
        { "a free name", {}, "My Preset", "My Preset" },
        { "taken once", { "My Preset" }, "My Preset", "My Preset 2" },
        { "taken twice", { "My Preset", "My Preset 2" }, "My Preset", "My Preset 3" },
        { "only a numbered one taken", { "My Preset 2" }, "My Preset", "My Preset" },
        { "numbers go on the base name", { "Name", "Name 2" }, "Name 2", "Name 2 2" },
        { "taken in another case", { "LOUD" }, "loud", "loud 2" },
        { "characters that files cannot carry", {}, "  a/b?c  ", "abc" },
        { "white space left inside", {}, " a / b ", "a  b" },
        { "a built-in name", {}, "Default Preset", "Default Preset" },
        // Never a home folder, a hidden file or a way out of the folder.
        { "a leading tilde", {}, "~x", "x" },
        { "a tilde on a name taken", { "evil" }, "~evil", "evil 2" },
        { "a leading dot", {}, ".x", "x" },
        { "a way up and out", {}, "../../x", "x" },
        // Shortened so that the file can be written, with room for a number.
        { "240 characters", {}, juce::String::repeatedString ("a", 240), longestBase, true },
        { "300 characters", {}, juce::String::repeatedString ("a", 300), longestBase, true },
        { "500 characters", {}, juce::String::repeatedString ("a", 500), longestBase, true },
        { "a shortened name taken", { longestBase }, juce::String::repeatedString ("a", 300), longestBase + " 2", true },
        { "200 three-byte characters", {}, juce::String::repeatedString (euro, 200), juce::String::repeatedString (euro, 74), true },
        // A paste brings what typing cannot.
        { "a pasted tab", {}, "a\tb", "a b", true },
        { "a pasted control character", {}, "a\x01" "b", "a b", true },
        { "a pasted delete and next-line character", {}, utf8 (u8"a\u007F\u0085b"), "a  b", true },
        // Nothing invisible hides a leading dot or "~", or turns the name around.
        { "a zero-width space before a dot", {}, utf8 (u8"\u200B.x"), "x", true },
        { "a right-to-left mark before a dot", {}, utf8 (u8"\u200F.x"), "x", true },
        { "a no-break space before a dot", {}, utf8 (u8"\u00A0.x"), "x", true },
        { "an ideographic space before a tilde", {}, utf8 (u8"\u3000~x"), "x", true },
        { "a byte-order mark before a dot", {}, utf8 (u8"\uFEFF.x"), "x", true },
        { "a line separator before a dot", {}, utf8 (u8"\u2028.x"), "x", true },
        { "a joiner before a dot", {}, utf8 (u8"\u200D.x"), "x", true },
        { "a right-to-left override", {}, utf8 (u8"\u202Eabc"), "abc", true },
        { "direction marks and isolates inside", {}, utf8 (u8"a\u200Eb\u2067c\u2069\u061Cd"), "abcd", true },
        { "zero-width spaces and word joiners inside", {}, utf8 (u8"a\u200Bb\u2060c"), "abc", true },
        { "white space of every kind around", {}, utf8 (u8"\u2003\u1680 Name\u202F\u205F\u3000\u00A0"), "Name", true },
        { "a line separator inside", {}, utf8 (u8"a\u2029b"), "a b", true },
        // What can be seen stays as it is, with what shapes it.
        { "a no-break space inside", {}, utf8 (u8"a\u00A0b"), utf8 (u8"a\u00A0b"), true },
        { "other scripts, combining marks and emoji sequences", {},
          utf8 (u8"\u041A\u043B\u044E\u0447 \u9375 e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
          utf8 (u8"\u041A\u043B\u044E\u0447 \u9375 e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), true },
        { "joiners at the ends", {}, utf8 (u8"\u200Dx\u200C"), "x", true },
        // Unicode's ignorable characters and white space show nothing: they go
        // from the ends and hide no leading dot.
        { "an invisible operator before a dot", {}, utf8 (u8"\u2061.x"), "x", true },
        { "a deprecated format character before a dot", {}, utf8 (u8"\u206A.x"), "x", true },
        { "a Hangul filler before a tilde", {}, utf8 (u8"\u3164~x"), "x", true },
        { "a Hangul filler and a soft hyphen around", {}, utf8 (u8"\u3164Name\u00AD"), "Name", true },
        { "a blank braille pattern and a grapheme joiner around", {}, utf8 (u8"\u2800\u034FName\u115F\u2800"), "Name", true },
        { "a variation selector with nothing to select", {}, utf8 (u8"\uFE0Fx \uFE0F"), "x", true },
        // What belongs to a visible character stays with it, at the end too.
        { "a joiner between two letters", {}, utf8 (u8"Lead\u200DX"), utf8 (u8"Lead\u200DX"), true },
        { "an emoji with its variation selector last", {}, utf8 (u8"Love \u2764\uFE0F"), utf8 (u8"Love \u2764\uFE0F"), true },
        { "a region's flag last", {},
          utf8 (u8"Home \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"),
          utf8 (u8"Home \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleting the folder between rows keeps one row's presets from making another row's name
        // taken.
        presets().userFolder.deleteRecursively();
        editor().statusText.clear(); // a row's failure is its own
        for (const auto& name : c.existing)
            writeUserPreset (name);

        auto& dialog = openDialog();
        enterName (c.typed, c.pasted);
        pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitUntilClosed());

        // The expected listing is the row's existing names plus the saved one, sorted as
        // userPresets sorts.
        auto expected = c.existing;
        expected.add (c.saved);
        expected.sort (true);
        EXPECT_EQ (userPresets(), expected);
        EXPECT_EQ (processor.getPresetState().getName(), c.saved);
        EXPECT_TRUE (editor().statusText.isEmpty()) << editor().statusText;

        // Every preset is a file that a file manager shows, right in the folder.
        auto files = expected;
        // Each name gains the preset extension. The folder listing must equal these exactly, so no
        // temporary, hidden or nested file may be left.
        for (auto& name : files)
            name += presets().extension;
        files.sort (true);
        EXPECT_EQ (everythingInTheUserFolder(), files);
        // The saved file's parent is the user folder itself, so no cleaned name reaches another
        // folder.
        EXPECT_EQ (presets().getPresetFile (c.saved, PresetManager::userKind).getParentDirectory().getFullPathName(),
                   presets().userFolder.getFullPathName());
        EXPECT_TRUE (workingFolderIsEmpty());
    }
}

TEST_F (SavePresetDialogTest, ANameWithNothingUsableSavesNothingAndCloses)
{
    const auto counter = processor.stateChangeCounter.load();

    struct Case
    {
        juce::String typed;
        bool pasted = false;
    };

    // Every row cleans down to nothing, either because no character is usable or because only a
    // tilde and dots remain. The rows run one after another without any reset, which works only
    // because none of them may change the state.
    const Case cases[] = {
        { "< >" }, { "   " }, { "" }, { "~" }, { ".." }, { "~/.." }, { "\t", true }, { "\x01", true },
        // Characters that show nothing, alone or around a tilde and dots.
        { utf8 (u8"\u200B"), true }, { utf8 (u8"\u200F"), true }, { utf8 (u8"\u00A0"), true },
        { utf8 (u8"\u3000"), true }, { utf8 (u8"\uFEFF"), true }, { utf8 (u8"\u2028"), true },
        { utf8 (u8"\u202E"), true }, { utf8 (u8"\u200D"), true }, { utf8 (u8"\u0085"), true },
        { utf8 (u8"\u2066\u2069\u200C\u2060"), true }, { utf8 (u8"\u00A0~\u200B.\u3000."), true },
        // Unicode's ignorable characters, and the blank braille pattern.
        { utf8 (u8"\u3164"), true }, { utf8 (u8"\u00AD"), true }, { utf8 (u8"\u2800"), true },
        { utf8 (u8"\u115F\u034F"), true }, { utf8 (u8"\u2061\u206A\uFE0F\U000E0067\U000E007F"), true },
        { utf8 (u8"\u3164~\u2800.\u00AD."), true },
    };

    for (const auto& c : cases)
    {
        // Each character by its code, since most of them show nothing.
        juce::String shown;
        // Characters outside printable ASCII are shown as their hex code in angle brackets, so a
        // tab appears as "<9>" in a failure trace.
        for (auto character : c.typed)
            shown << (character < 0x20 || character > 0x7e ? "<" + juce::String::toHexString ((int) character) + ">"
                                                           : juce::String::charToString (character));
        SCOPED_TRACE (shown);
        editor().statusText.clear(); // a row's failure is its own
        auto& dialog = openDialog();
        enterName (c.typed, c.pasted);

        pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitUntilClosed());

        EXPECT_TRUE (presets().userFolder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
        EXPECT_TRUE (workingFolderIsEmpty());
        // The state is still the dirty default state that SetUp left, with its undo step.
        EXPECT_TRUE (processor.getPresetState().isDirty());
        EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
        EXPECT_TRUE (editor().undoManager.canUndo());
        EXPECT_EQ (processor.stateChangeCounter.load(), counter);
        // Nothing was tried, so nothing failed.
        EXPECT_TRUE (editor().statusText.isEmpty()) << editor().statusText;
    }
}

TEST_F (SavePresetDialogTest, CancelWritesNothingAndChangesNothing)
{
    const auto counter = processor.stateChangeCounter.load();
    auto& dialog = openDialog();
    typeName ("Never Saved");

    // The click ends the editing and still reaches the button.
    clickOn (dialog, cancelButton());
    // The flag is cleared at the click itself, before the section closes the dialog on a later
    // tick.
    EXPECT_FALSE (processor.savePresetDialogRequested.load());
    ASSERT_TRUE (waitUntilClosed());

    EXPECT_TRUE (userPresets().isEmpty());
    EXPECT_TRUE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
    EXPECT_TRUE (editor().undoManager.canUndo());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter);
}

TEST_F (SavePresetDialogTest, TheSaveButtonSavesTheNameInTheBox)
{
    auto& dialog = openDialog();
    typeName ("Clicked");

    // The click ends the editing and still reaches the button.
    clickOn (dialog, saveButton());
    EXPECT_FALSE (processor.savePresetDialogRequested.load());
    // The preset exists as soon as the click returns, before the dialog has gone.
    EXPECT_EQ (userPresets(), juce::StringArray ("Clicked"));
    ASSERT_TRUE (waitUntilClosed());
}

TEST_F (SavePresetDialogTest, MoreClicksBeforeTheDialogClosesSaveNothingMore)
{
    auto& dialog = openDialog();
    typeName ("Once");
    // A click on the dialog away from the box ends the edit, so the button handler below runs with
    // the name already committed.
    clickAt (dialog, { 10, 10 });
    ASSERT_FALSE (nameInput().isBeingEdited());

    // The dialog stays up until the section's next tick.
    auto& save = saveButton();
    // Calling the handler directly three times stands for clicks that arrive while the dialog is
    // still up; only one preset results.
    save.onButtonClicked();
    save.onButtonClicked();
    save.onButtonClicked();

    ASSERT_TRUE (waitUntilClosed());
    EXPECT_EQ (userPresets(), juce::StringArray ("Once"));
}

TEST_F (SavePresetDialogTest, OnlyPlainReturnSavesAndEscapeNeverCloses)
{
    auto& dialog = openDialog();
    typeName ("Kept");
    pressKey (dialog, juce::KeyPress (juce::KeyPress::escapeKey));

    // Escape in the box throws the edit away; the dialog stays.
    ASSERT_TRUE (waitFor ([&] { return ! nameInput().isBeingEdited(); }, "the box stops editing"));
    // The box started empty, so throwing the edit away leaves the name empty.
    EXPECT_EQ (dialog.presetName, "");

    typeName ("Kept");
    clickAt (dialog, { 10, 10 }); // ends the edit and keeps the name
    ASSERT_FALSE (nameInput().isBeingEdited());
    ASSERT_EQ (dialog.presetName, "Kept");

    // Escape and return with shift, control or alt are each pressed once, and none of them may
    // save or close.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0) })
    {
        SCOPED_TRACE (key.getTextDescription());
        pressKey (dialog, key);
    }

    // Ticks have passed, so a close would have happened by now; the same dialog, the flag still
    // set and the empty folder show that none did.
    letTicksPass (section());
    EXPECT_EQ (heldDialog(), &dialog);
    EXPECT_TRUE (processor.savePresetDialogRequested.load());
    EXPECT_TRUE (userPresets().isEmpty());

    // Plain return still saves the kept name.
    pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntilClosed());
    EXPECT_EQ (userPresets(), juce::StringArray ("Kept"));
}

TEST_F (SavePresetDialogTest, AFailedWriteKeepsThePresetStateAndSaysSo)
{
    const auto counter = processor.stateChangeCounter.load();
    auto& dialog = openDialog();

    // A folder, with something in it, where the file belongs.
    ASSERT_TRUE (presets().userFolder.getChildFile ("Blocked" + presets().extension).getChildFile ("inside").create());
    typeName ("Blocked");
    pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntilClosed());

    EXPECT_TRUE (userPresets().isEmpty());
    EXPECT_TRUE (processor.getPresetState().isDirty());
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
    EXPECT_TRUE (editor().undoManager.canUndo());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter);
    // The name must not reach the processor's cached state either.
    EXPECT_FALSE (processor.getCachedInternalStateXml().contains ("Blocked"));
    EXPECT_TRUE (editor().statusText.startsWith ("Could not save the preset: Failed to write preset file: "))
        << editor().statusText;
}

TEST_F (SavePresetDialogTest, ItsPartsSitWhereTheDesignPutsThem)
{
    auto& dialog = openDialog();
    const auto height = dialog.getHeight();

    EXPECT_EQ (dialog.getWidth(), 500);
    // Both buttons are 211 by 26 and sit 41 pixels above the bottom with a 10-pixel gap between
    // them (34 + 211 = 245, the next starts at 255). The box starts 115 pixels above the bottom
    // and spans x 35 to 465.
    EXPECT_EQ (cancelButton().getBounds(), juce::Rectangle<int> (34, height - 41, 211, 26));
    EXPECT_EQ (saveButton().getBounds(), juce::Rectangle<int> (255, height - 41, 211, 26));
    EXPECT_EQ (nameInput().getBounds(), juce::Rectangle<int> (35, height - 115, 430, 45));
    EXPECT_EQ (cancelButton().text, "Cancel");
    EXPECT_EQ (saveButton().text, "Save");

    // The message and title stay clear of the name box.
    EXPECT_GT (height - 115, 30 + 40);
}

TEST_F (SavePresetDialogTest, ClosingTheEditorWhileTypingLeavesNoWindowOrModalStateBehind)
{
    openDialog();
    typeName ("Half Typed");
    // Editing must still be under way when the editor closes.
    ASSERT_TRUE (nameInput().isBeingEdited());
    // Fetched before closing and checked afterwards to show that the half-typed name was never
    // saved.
    const auto file = presets().getPresetFile ("Half Typed", PresetManager::userKind);

    closeEditor();
    EXPECT_EQ (countWindowsOnDesktop<QLSavePresetDialog>(), 0);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // The request stays set, so the next editor opens the dialog again.
    EXPECT_TRUE (processor.savePresetDialogRequested.load());
    EXPECT_FALSE (file.exists());

    // The next editor asks again, from an empty box.
    openEditor();
    auto& dialog = openDialog();
    EXPECT_EQ (dialog.presetName, "");
    EXPECT_EQ (nameInput().getText(), "");
}
