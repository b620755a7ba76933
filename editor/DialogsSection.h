#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class PluginProcessorEditor;
class QLCopyrightDialog;
class QLSavePresetDialog;

// Opens and closes the editor's two dialogs. Nothing asks it directly: the
// settings menu and the dialogs' buttons set or clear request flags on the
// processor, and this section follows them. Because the flags outlive the
// editor, a dialog still requested when the editor closes comes back in the
// next one.
class DialogsSection : public juce::Component,
                       public juce::Timer
{
public:
    explicit DialogsSection (PluginProcessorEditor&);
    ~DialogsSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void updateDialogs();
    void showCopyrightDialog();
    void showSavePresetDialog();

    PluginProcessorEditor& editor;
    std::unique_ptr<QLCopyrightDialog> eulaDialog;
    std::unique_ptr<QLSavePresetDialog> savePresetDialog;
    bool eulaRequested = false;
    bool savePresetRequested = false;
    bool eulaShown = false;
    bool savePresetShown = false;
    std::int32_t lastStateCounter = 0;

private:
    void savePreset (const juce::String& typedName);
    juce::Component* findEditorAncestor();
    float getUiScale() const;

    template <typename Dialog>
    void closeDialog (std::unique_ptr<Dialog>& dialog);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogsSection)
};
