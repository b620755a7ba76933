/*
 * Checks the settings menu that the editor fixture builds: its items and their order, the preset
 * submenus and the menu's colours. It also checks what choosing each item does to the processor,
 * the undo history, the scale setting and the launches the fixture records. Each test builds a
 * fresh popup through settingsMenu().buildPopupMenu(), then walks it or chooses items by their
 * texts with the menu_items helpers. Preset files are written through the editor's PresetManager,
 * as the default or user kind, before the menu that should list them is built.
 */
#include "EditorFixture.h"
#include "MenuItems.h"
#include "core/Constants.h"
#include "core/PresetManager.h"
#include "core/SettingsManager.h"
#include "core/UndoableStateCommand.h"

namespace
{
// The editor, processor, home folder, launches, lastLaunch and closeEditor come from
// EditorFixture; this class only adds shortcuts for presets and the rate.
class SettingsMenuTest : public EditorFixture
{
protected:
    // Builds a new PopupMenu on every call, so tests call it again after each change instead of
    // keeping an older one.
    juce::PopupMenu menu() const { return settingsMenu().buildPopupMenu(); }

    // Dereferences the editor's preset manager without a check, so it needs a live editor.
    PresetManager& presets() const { return *editor->presetManager; }

    // A preset file as the save dialog writes it: the state of a processor at
    // that rate under that name.
    void writePreset (const juce::String& name, float rateHz, int kind) const
    {
        const auto state = StateCoordinator::createState (rateHz, PresetState (false, name));
        // savePreset must return an empty string here. An ASSERT failing inside this void helper
        // ends only the helper, so the calling test goes on with the preset missing.
        ASSERT_EQ (presets().savePreset (name, state, kind), "");
    }

    void setRate (float rateHz) const
    {
        // The parameter takes a value from 0 to 1, so the rate in hertz is converted first;
        // setValueNotifyingHost also tells the host, as a change from the user would.
        processor->rateParameter->setValueNotifyingHost (processor->rateParameter->convertTo0to1 (rateHz));
    }
};
} // namespace

// On a fresh install the Load Preset submenu holds the built-in preset, and the user list is
// disabled. Building the popup neither shows the settings menu component nor gives it a parent.
TEST_F (SettingsMenuTest, ListsEveryItemInOrderWithTheLookOfTheMenu)
{
    const auto built = menu();

    EXPECT_EQ (menu_items::describe (built),
               menu_items::texts ({ "View Licence Agreement", "View Manual", "---",
                                    "> Load Preset", "Save Preset", "View Preset Folder", "---",
                                    "Scale-up Plugin Dimensions" }));

    // The built-in preset is installed with the editor; nobody saved a preset yet.
    const auto* load = menu_items::find (built, { "Load Preset" });
    // Stops the test here, before the lines below read subMenu through a null item.
    ASSERT_NE (load, nullptr);
    EXPECT_EQ (menu_items::describe (*load->subMenu),
               menu_items::texts ({ "> Default Presets", "> User Presets (disabled)" }));
    EXPECT_EQ (menu_items::describe (*menu_items::find (built, { "Load Preset", "Default Presets" })->subMenu),
               menu_items::texts ({ "Default Preset" }));

    // The colours are read from the settings menu's own look-and-feel object, which the built menu
    // uses.
    auto& look = settingsMenu().lookAndFeel;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF292A2Du));
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xFFFFFFFFu));
    EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId), juce::Colour (0xFF555555u));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xFF4B4C4Fu));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFFFFFFFFu));
    EXPECT_FALSE (settingsMenu().isVisible());
    EXPECT_EQ (settingsMenu().getParentComponent(), nullptr);
}

// With the only built-in preset file deleted and no user files, Load Preset itself stays enabled,
// but both of its submenus are disabled.
TEST_F (SettingsMenuTest, WithNoPresetFilesBothPresetListsAreDisabled)
{
    ASSERT_TRUE (presets().getPresetFile ("Default Preset", PresetManager::defaultKind).deleteFile());

    const auto built = menu();
    const auto* load = menu_items::find (built, { "Load Preset" });
    ASSERT_NE (load, nullptr);
    EXPECT_TRUE (load->isEnabled);
    EXPECT_EQ (menu_items::describe (*load->subMenu),
               menu_items::texts ({ "> Default Presets (disabled)", "> User Presets (disabled)" }));
}

// Default list: the built-in "Default Preset" first, then the others. User list: sorted without
// regard to case, so "Beta" falls between "alpha" and "zebra".
TEST_F (SettingsMenuTest, TheBuiltInPresetLeadsTheDefaultListAndTheUsersListIsSorted)
{
    writePreset ("Aardvark", 2000.0f, PresetManager::defaultKind);
    writePreset ("crunch", 3000.0f, PresetManager::defaultKind);
    writePreset ("zebra", 3000.0f, PresetManager::userKind);
    writePreset ("Beta", 3000.0f, PresetManager::userKind);
    writePreset ("alpha", 3000.0f, PresetManager::userKind);

    const auto built = menu();
    EXPECT_EQ (menu_items::describe (*menu_items::find (built, { "Load Preset", "Default Presets" })->subMenu),
               menu_items::texts ({ "Default Preset", "Aardvark", "crunch" }));
    EXPECT_EQ (menu_items::describe (*menu_items::find (built, { "Load Preset", "User Presets" })->subMenu),
               menu_items::texts ({ "alpha", "Beta", "zebra" }));

    // Only the exact-case "Default Preset" moves to the front, and "default preset" keeps its
    // place. A list without it comes back unchanged.
    EXPECT_EQ (SettingsMenu::orderDefaultPresetNames ({ "A", "default preset", "Default Preset", "Z" }),
               menu_items::texts ({ "Default Preset", "A", "default preset", "Z" }));
    EXPECT_EQ (SettingsMenu::orderDefaultPresetNames ({ "A", "Z" }), menu_items::texts ({ "A", "Z" }));
}

// Loading a preset sets the rate and the preset name, leaves the state not dirty and moves the
// processor's change counter. It also clears the undo history, so an earlier change can no longer
// be undone.
TEST_F (SettingsMenuTest, LoadingAPresetFromEitherListAppliesItAndEndsTheUndoHistory)
{
    writePreset ("Low", 1000.0f, PresetManager::userKind);
    // Read before the load, so the check below can tell that the counter moved.
    const auto counter = processor->stateChangeCounter.load();

    ASSERT_TRUE (menu_items::choose (menu(), { "Load Preset", "User Presets", "Low" }));
    EXPECT_NEAR (processor->rateParameter->get(), 1000.0f, 0.01f);
    EXPECT_EQ (processor->getPresetState().getName(), "Low");
    EXPECT_FALSE (processor->getPresetState().isDirty());
    EXPECT_NE (processor->stateChangeCounter.load(), counter);

    // Makes a change with an undo step, so there is history for the next load to clear.
    setRate (5000.0f);
    editor->undoManager.beginNewTransaction ("Rate Change");
    editor->undoManager.perform (UndoableStateCommand::makeVaZeRateAction (*processor, 1000.0f, 5000.0f).release());
    ASSERT_TRUE (editor->undoManager.canUndo());
    ASSERT_TRUE (menu_items::choose (menu(), { "Load Preset", "Default Presets", "Default Preset" }));
    // 36000 is the rate that choosing the built-in "Default Preset" restores, as the closed-editor
    // test also expects.
    EXPECT_NEAR (processor->rateParameter->get(), 36000.0f, 0.01f);
    EXPECT_EQ (processor->getPresetState().getName(), "Default Preset");
    EXPECT_FALSE (editor->undoManager.canUndo());
}

// A user preset that shares the built-in name wins in both lists: choosing "Default Preset" from
// either list gives the user file's 1500, not the built-in rate.
TEST_F (SettingsMenuTest, AUserPresetNamedLikeABuiltInOneIsLoadedFromEitherList)
{
    writePreset ("Default Preset", 1500.0f, PresetManager::userKind);

    for (const auto* list : { "Default Presets", "User Presets" })
    {
        SCOPED_TRACE (list);
        // Moved away from 1500 before each choice, so each pass proves its own load.
        setRate (20000.0f);
        ASSERT_TRUE (menu_items::choose (menu(), { "Load Preset", list, "Default Preset" }));
        EXPECT_NEAR (processor->rateParameter->get(), 1500.0f, 0.01f);
    }
}

// These two items only raise flags on the processor. Save Preset writes no user preset itself, and
// neither item starts a launch.
TEST_F (SettingsMenuTest, AgreementAndSaveOnlyRaiseTheirDialogRequests)
{
    ASSERT_TRUE (menu_items::choose (menu(), { "View Licence Agreement" }));
    EXPECT_TRUE (processor->eulaDialogRequested.load());
    EXPECT_FALSE (processor->savePresetDialogRequested.load());

    ASSERT_TRUE (menu_items::choose (menu(), { "Save Preset" }));
    EXPECT_TRUE (processor->savePresetDialogRequested.load());
    EXPECT_EQ (presets().getPresetNames (PresetManager::userKind).size(), 0);
    EXPECT_TRUE (launches.empty());
}

// Both items open through the opener, which the fixture records as an argument list starting with
// "xdg-open".
TEST_F (SettingsMenuTest, TheManualAndThePresetFolderOpenThroughTheOpener)
{
    ASSERT_TRUE (menu_items::choose (menu(), { "View Manual" }));
    EXPECT_EQ (lastLaunch(), menu_items::texts ({ "xdg-open", constants::manualAddress() }));

    ASSERT_TRUE (menu_items::choose (menu(), { "View Preset Folder" }));
    // The preset folder is the preset root path under the Documents folder in the fixture's home.
    const auto root = home().getChildFile ("Documents").getChildFile (constants::presetRootPath());
    EXPECT_EQ (lastLaunch(), menu_items::texts ({ "xdg-open", root.getFullPathName() }));

    // A folder that has gone opens nothing.
    ASSERT_TRUE (root.deleteRecursively());
    // Cleared so the check below sees only launches from this one choice.
    launches.clear();
    ASSERT_TRUE (menu_items::choose (menu(), { "View Preset Folder" }));
    EXPECT_TRUE (launches.empty());
}

TEST_F (SettingsMenuTest, ScalingWritesTheSettingAndResizesTheEditor)
{
    ASSERT_EQ (editor->getBounds().getWidth(), 742);
    // The virtual display is 1920 × 1200: the larger size fits.
    ASSERT_TRUE (editor->fitsOnScreen (1.5f));

    ASSERT_TRUE (menu_items::choose (menu(), { "Scale-up Plugin Dimensions" }));
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
    EXPECT_EQ (editor->getWidth(), 1113);
    EXPECT_EQ (editor->getHeight(), 669);
    // The root component takes the new scale later than the resize, so the message loop is pumped
    // until it matches.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return editor->pluginInterface->uiScale == 1.5f; }))
        << "the root component took up the new scale";

    // Joining the lines and keeping what follows the last separator leaves just the scale item's
    // text.
    EXPECT_EQ (menu_items::describe (menu()).joinIntoString ("|").fromLastOccurrenceOf ("---|", false, false),
               "Scale-down Plugin Dimensions");

    ASSERT_TRUE (menu_items::choose (menu(), { "Scale-down Plugin Dimensions" }));
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1");
    EXPECT_EQ (editor->getWidth(), 742);
    EXPECT_EQ (editor->getHeight(), 446);
    EXPECT_EQ (menu_items::describe (menu()).joinIntoString ("|").fromLastOccurrenceOf ("---|", false, false),
               "Scale-up Plugin Dimensions");
}

// A menu built before closeEditor keeps its items, and each can still be chosen. Yet none of them
// requests a dialog, loads the preset, starts a launch or changes the scale setting.
TEST_F (SettingsMenuTest, AnItemChosenAfterTheEditorClosedDoesNothing)
{
    writePreset ("Low", 1000.0f, PresetManager::userKind);
    auto built = menu();
    // What outlives the editor is an open menu's items; the menu object that
    // named the look is gone by then.
    built.setLookAndFeel (nullptr);
    closeEditor();

    for (const auto& path : { menu_items::texts ({ "View Licence Agreement" }),
                                          menu_items::texts ({ "Save Preset" }),
                                          menu_items::texts ({ "View Manual" }),
                                          menu_items::texts ({ "Load Preset", "User Presets", "Low" }),
                                          menu_items::texts ({ "Scale-up Plugin Dimensions" }) })
    {
        SCOPED_TRACE (path.joinIntoString (" > "));
        // true only means the item was enabled and had an action; what that action did is checked
        // after the loop.
        EXPECT_TRUE (menu_items::choose (built, path));
    }

    EXPECT_FALSE (processor->eulaDialogRequested.load());
    EXPECT_FALSE (processor->savePresetDialogRequested.load());
    // The rate is still the built-in preset's 36000, so "Low" at 1000 was not loaded.
    EXPECT_NEAR (processor->rateParameter->get(), 36000.0f, 0.01f);
    EXPECT_TRUE (launches.empty());
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1");
}
