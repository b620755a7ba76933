#pragma once

#include "editor/SettingsMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessorEditor;

// The menu behind the information bar's logo. The component is never shown:
// it holds the menu's look and is what the items' safe pointers watch, so an
// item chosen after the editor closed does nothing. The menu is built afresh
// for every click, so the preset lists and the scale item are always current.
class SettingsMenu : public juce::Component
{
public:
    explicit SettingsMenu (PluginProcessorEditor&);
    ~SettingsMenu() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::PopupMenu buildPopupMenu();

    void showLicenceAgreement();
    void viewManual();
    void loadDefaultPreset (const juce::String& name);
    void loadUserPreset (const juce::String& name);
    void requestSavePreset();
    void viewPresetFolder();
    void scaleUp();
    void scaleDown();

    // The built-in preset comes first in its list, wherever sorting put it.
    static juce::StringArray orderDefaultPresetNames (juce::StringArray names);

    PluginProcessorEditor& editor;
    SettingsMenuLookAndFeel lookAndFeel;

private:
    void applyScale (float scale);
    void dismissOpenMenus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenu)
};
