/*
 * Builds the settings popup and carries out its items against the editor's processor, preset
 * manager, undo manager and scaling manager. Each item's action is wrapped by whileAlive, which
 * checks a safe pointer to the menu before calling the member, so a choice that arrives after the
 * menu is gone does nothing. The popup uses the menu's own look member, so the destructor first
 * dismisses any open popup still drawing with it. The licence and save-preset items only raise
 * atomic flags on the processor.
 */
#include "editor/SettingsMenu.h"

#include "core/Constants.h"
#include "core/PresetManager.h"
#include "editor/ExternalOpener.h"
#include "editor/PluginProcessorEditor.h"

namespace
{
// Matched case-sensitively by orderDefaultPresetNames.
const juce::String builtInPresetName { "Default Preset" };

// Runs a member of the menu only while the menu still exists.
template <typename Function>
std::function<void()> whileAlive (SettingsMenu& menu, Function function)
{
    // The safe pointer becomes null once the menu component is deleted, so the wrapped call is
    // skipped from then on.
    return [safeThis = juce::Component::SafePointer<SettingsMenu> (&menu), function]
    {
        if (auto* self = safeThis.getComponent())
            function (*self);
    };
}
} // namespace

SettingsMenu::SettingsMenu (PluginProcessorEditor& e)
    : editor (e)
{
}

SettingsMenu::~SettingsMenu()
{
    dismissOpenMenus();
}

void SettingsMenu::dismissOpenMenus()
{
    // An open menu window keeps using this look until it is deleted, which
    // happens asynchronously; it has to let go of the look before the look goes.
    auto& desktop = juce::Desktop::getInstance();

    // Walks the desktop's windows from last to first and stops at the first one that draws with
    // this look.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == &lookAndFeel)
        {
            // Menus are modal: when one of ours is open, it is the one that is open.
            juce::PopupMenu::dismissAllActiveMenus();
            return;
        }
    }
}

void SettingsMenu::paint (juce::Graphics&) {}

void SettingsMenu::resized() {}

juce::StringArray SettingsMenu::orderDefaultPresetNames (juce::StringArray names)
{
    const auto index = names.indexOf (builtInPresetName, false);

    // Index 0 needs no move and -1 means the name is absent. For example, {A, Default Preset, B}
    // becomes {Default Preset, A, B}.
    if (index > 0)
    {
        names.remove (index);
        names.insert (0, builtInPresetName);
    }

    return names;
}

juce::PopupMenu SettingsMenu::buildPopupMenu()
{
    juce::PopupMenu menu;
    // The popup's windows take this look, which is how dismissOpenMenus recognises them.
    menu.setLookAndFeel (&lookAndFeel);

    menu.addItem ("View Licence Agreement", whileAlive (*this, [] (SettingsMenu& m) { m.showLicenceAgreement(); }));
    menu.addItem ("View Manual", whileAlive (*this, [] (SettingsMenu& m) { m.viewManual(); }));
    menu.addSeparator();

    juce::StringArray defaultNames;
    juce::StringArray userNames;

    // Without a preset manager, both lists stay empty and both submenus are added disabled.
    if (auto* presets = editor.presetManager.get())
    {
        defaultNames = orderDefaultPresetNames (presets->getPresetNames (PresetManager::defaultKind));
        userNames = presets->getPresetNames (PresetManager::userKind);
    }

    juce::PopupMenu defaultMenu;
    for (const auto& name : defaultNames)
        defaultMenu.addItem (name, whileAlive (*this, [name] (SettingsMenu& m) { m.loadDefaultPreset (name); }));

    juce::PopupMenu userMenu;
    for (const auto& name : userNames)
        userMenu.addItem (name, whileAlive (*this, [name] (SettingsMenu& m) { m.loadUserPreset (name); }));

    juce::PopupMenu loadMenu;
    // The third argument enables a submenu only when it has entries.
    loadMenu.addSubMenu ("Default Presets", defaultMenu, ! defaultNames.isEmpty());
    loadMenu.addSubMenu ("User Presets", userMenu, ! userNames.isEmpty());

    menu.addSubMenu ("Load Preset", loadMenu, true);
    menu.addItem ("Save Preset", whileAlive (*this, [] (SettingsMenu& m) { m.requestSavePreset(); }));
    menu.addItem ("View Preset Folder", whileAlive (*this, [] (SettingsMenu& m) { m.viewPresetFolder(); }));
    menu.addSeparator();

    // Any scale other than 1 offers a return to 1. At 1, scaling up to 1.5 is enabled only when
    // fitsOnScreen reports that the larger size fits.
    if (editor.scalingManager.currentScale != 1.0f)
    {
        menu.addItem ("Scale-down Plugin Dimensions", whileAlive (*this, [] (SettingsMenu& m) { m.scaleDown(); }));
    }
    else
    {
        menu.addItem ("Scale-up Plugin Dimensions", editor.fitsOnScreen (1.5f), false,
                      whileAlive (*this, [] (SettingsMenu& m) { m.scaleUp(); }));
    }

    return menu;
}

void SettingsMenu::showLicenceAgreement()
{
    // Only raises the flag; no dialog is opened here.
    editor.pluginProcessor.eulaDialogRequested.exchange (true);
}

void SettingsMenu::viewManual()
{
    ExternalOpener::openWebLink (juce::URL (constants::manualAddress()));
}

void SettingsMenu::loadDefaultPreset (const juce::String& name)
{
    // The load receives the undo manager. With no preset manager, the choice is ignored.
    if (auto* presets = editor.presetManager.get())
        presets->loadPreset (editor.pluginProcessor, editor.undoManager, name);
}

void SettingsMenu::loadUserPreset (const juce::String& name)
{
    if (auto* presets = editor.presetManager.get())
        presets->loadPreset (editor.pluginProcessor, editor.undoManager, name);
}

void SettingsMenu::requestSavePreset()
{
    editor.pluginProcessor.savePresetDialogRequested.exchange (true);
}

void SettingsMenu::viewPresetFolder()
{
    const auto path = PresetManager::getPresetRootFolder().getFullPathName();

    // An empty path or a missing folder opens nothing.
    if (path.isEmpty())
        return;

    const juce::File folder (path);

    if (! folder.exists())
        return;

    // When the root resolves to a file, its containing folder is opened instead.
    ExternalOpener::openFolder (folder.isDirectory() ? folder : folder.getParentDirectory());
}

void SettingsMenu::scaleUp()
{
    applyScale (1.5f);
}

void SettingsMenu::scaleDown()
{
    applyScale (1.0f);
}

void SettingsMenu::applyScale (float scale)
{
    // The new scale is stored before the editor applies it, so applyEffectiveScale reads the new
    // value.
    editor.scalingManager.setScale (scale);
    // The root component follows at its next tick.
    editor.applyEffectiveScale();
}
