#pragma once

#include "editor/DialogTextInput.h"
#include "editor/JuceDialogCustomLookAndFeel.h"
#include "editor/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"
#include "editor/SvgButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The window in which the user names the current settings to save them as a
// preset. It only collects the name: what Save and Cancel do is up to the
// owner, which also decides when the window goes.
class QLSavePresetDialog : public juce::AlertWindow
{
public:
    QLSavePresetDialog (const juce::String& title, const juce::String& message, juce::Component* associatedComponent);
    ~QLSavePresetDialog() override;

    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void createComponents();
    void createButtons();

    JuceDialogCustomLookAndFeel lookAndFeel;
    float uiScale = 1.0f;
    juce::Font buttonFont;
    std::unique_ptr<juce::Drawable> saveFace;
    std::unique_ptr<juce::Drawable> saveHoverFace;
    std::unique_ptr<juce::Drawable> cancelFace;
    std::unique_ptr<juce::Drawable> cancelHoverFace;
    std::unique_ptr<SvgButton> cancelButton;
    std::unique_ptr<SvgButton> saveButton;
    juce::String cancelText { "Cancel" };
    juce::String saveText { "Save" };
    std::function<void (const juce::String&)> onSave;
    std::function<void()> onCancel;
    std::unique_ptr<DialogTextInput> nameInput;
    juce::String presetName;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> spacer;

private:
    void clickSaveIfAvailable();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QLSavePresetDialog)
};
