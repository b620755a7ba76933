/*
 * Checks a save whose file writes are cut short. With a ShortWrites object of 100 bytes in place,
 * the user types "Cut" and presses return. The dialog must then close, the status text must name
 * the preset file that failed, the user folder must stay empty and the preset name must stay the
 * default. The ShortWrites object lives only in the inner block, so the checks after it run with
 * ordinary writes.
 */
#include "DialogTesting.h"

#include "core/PresetManager.h"
#include "editor/DialogTextInput.h"
#include "editor/QLSavePresetDialog.h"
#include "support/ShortWrites.h"

using namespace dialog_testing;
using testing_support::ShortWrites;

namespace
{
class SavePresetOnAFullDiskTest : public EditorDialogsTest
{
protected:
    void SetUp() override { openEditor(); }

    QLSavePresetDialog* heldDialog() const { return section().savePresetDialog.get(); }
    PresetManager& presets() const { return *editor().presetManager; }
};

TEST_F (SavePresetOnAFullDiskTest, APresetCutShortIsNotKeptAndTheStatusLineSaysWhy)
{
    requestSavePresetDialog();
    ASSERT_TRUE (waitFor ([&] { return heldDialog() != nullptr && heldDialog()->isShowing(); }, "the save-preset dialog shows"));
    auto& dialog = *heldDialog();

    auto& input = findChildWithId<DialogTextInput> (dialog, "savePresetNameInput");
    clickOn (dialog, input);
    ASSERT_TRUE (waitFor ([&] { return input.isBeingEdited() && input.getCurrentTextEditor()->hasKeyboardFocus (false); },
                          "the name box takes the keyboard"));
    typeText (dialog, "Cut");
    ASSERT_TRUE (waitFor ([&] { return dialog.presetName == "Cut"; }, "the dialog holds the typed name"));

    {
        // Less than a preset's length.
        const ShortWrites shortWrites (100);
        ASSERT_TRUE (shortWrites.isInPlace());
        pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return heldDialog() == nullptr; }, "the dialog closes"));
    }

    // The message ends with the full path of the preset file the save aimed at.
    EXPECT_EQ (editor().statusText, "Could not save the preset: Failed to write preset file: "
                                        + presets().getPresetFile ("Cut", PresetManager::userKind).getFullPathName());
    // Hidden ones too: a temporary file left behind is one.
    EXPECT_TRUE (presets().userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
}
} // namespace
