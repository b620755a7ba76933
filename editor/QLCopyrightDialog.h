/*
 * Declares the agreement window: an alert window with a code editor over a document, one Ok
 * button, and its own looks, fonts, button faces and scale. The owner sets onClose and uiScale and
 * calls createButtons; Ok and a plain Return only call onClose.
 */
#pragma once

#include "editor/JuceDialogCodeEditorLookAndFeel.h"
#include "editor/JuceDialogCustomLookAndFeel.h"
#include "editor/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"
#include "editor/SvgButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

// The window that shows the end-user agreement, read-only, with an Ok button.
// It does not close itself: Ok only tells the owner, which decides when the
// window goes.
class QLCopyrightDialog : public juce::AlertWindow
{
public:
    QLCopyrightDialog (const juce::String& title, const juce::String& message, juce::Component* associatedComponent);
    ~QLCopyrightDialog() override;

    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void createButtons();

    JuceDialogCustomLookAndFeel lookAndFeel;
    JuceDialogCodeEditorLookAndFeel codeEditorLookAndFeel;
    // Multiplied into the desktop's global scale for this window alone.
    float uiScale = 1.0f;
    juce::Font textFont;
    juce::Font buttonFont;
    std::unique_ptr<juce::Drawable> okFace;
    std::unique_ptr<juce::Drawable> okHoverFace;
    std::unique_ptr<SvgButton> okButton;
    juce::String okText { "Ok" };
    std::function<void()> onClose;
    juce::CodeDocument document;
    // Declared after document, so the document exists when the editor is built around it and
    // outlives the editor on destruction.
    juce::CodeEditorComponent codeEditor { document, nullptr };
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> topSpacer;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> bottomSpacer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QLCopyrightDialog)
};
