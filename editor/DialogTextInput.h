#pragma once

#include "editor/DialogInputBoxLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The one-line text box of the dialogs: a caption over a white, black-framed
// box whose text is edited in place after a click. Every change of the text is
// reported, so the owner always holds what the box shows.
class DialogTextInput : public juce::Label
{
public:
    DialogTextInput (const juce::String& initialText,
                     const juce::String& caption,
                     std::function<void (const juce::String&)> onTextChange);
    ~DialogTextInput() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void inputAttemptWhenModal() override;

    std::function<void (const juce::String&)> onTextChange;
    DialogInputBoxLookAndFeel lookAndFeel;
    juce::String lastReportedText;
    int maxLength = 500;
    juce::String caption;
    float captionHeight = 15.0f;
    juce::Font captionFont;
    float boxWidth = 430.0f;
    float boxHeight = 30.0f;
    // Called after Return when no further input follows to move on to.
    std::function<void()> onReturnKey;
    bool modalInputInProgress = false;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    void report (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogTextInput)
};
