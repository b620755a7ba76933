#include "editor/DialogTextInput.h"

namespace
{
const juce::Colour black { 0xFF000000u };
const juce::Colour white { 0xFFFFFFFFu };
} // namespace

DialogTextInput::DialogTextInput (const juce::String& initialText,
                                  const juce::String& captionText,
                                  std::function<void (const juce::String&)> textChangeCallback)
    : juce::Label ({}, initialText),
      onTextChange (std::move (textChangeCallback)),
      caption (captionText),
      captionFont (14.0f)
{
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.captionHeight = captionHeight;

    setBounds (0, 0, (int) boxWidth, (int) (captionHeight + boxHeight));

    // Clicking anywhere else while editing keeps what was typed.
    setEditable (true, true, false);

    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);

    // The owner starts out holding the box's text.
    lastReportedText = initialText;
    if (onTextChange)
        onTextChange (lastReportedText);
}

DialogTextInput::~DialogTextInput()
{
    setLookAndFeel (nullptr);
}

void DialogTextInput::mouseEnter (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DialogTextInput::mouseExit (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DialogTextInput::paint (juce::Graphics& g)
{
    g.setColour (black);
    g.setFont (captionFont);
    g.drawText (caption, 0, 0, (int) boxWidth, (int) captionHeight, juce::Justification::centredLeft, true);

    g.setColour (white);
    g.fillRoundedRectangle (0.0f, captionHeight, boxWidth, boxHeight, 0.0f);

    g.setColour (black);
    g.drawRoundedRectangle (0.5f, captionHeight + 0.5f, boxWidth - 1.0f, boxHeight - 1.0f, 0.0f, 1.0f);

    setColour (juce::Label::textColourId, black);
    getLookAndFeel().drawLabel (g, *this);
}

void DialogTextInput::inputAttemptWhenModal()
{
    // A click elsewhere while editing commits the edit, like Return, but must
    // not move on to another input or act as if Return had been pressed.
    juce::Component::SafePointer<DialogTextInput> self (this);
    modalInputInProgress = true;

    if (auto* editor = getCurrentTextEditor())
        textEditorReturnKeyPressed (*editor);

    if (self != nullptr)
        modalInputInProgress = false;
}

juce::TextEditor* DialogTextInput::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxLength, {}), true);
    editor->setMouseCursor (juce::MouseCursor::IBeamCursor);
    editor->setColour (juce::TextEditor::textColourId, black);
    editor->applyColourToAllText (black);
    editor->setColour (juce::TextEditor::textColourId, black);
    return editor;
}

void DialogTextInput::textWasEdited()
{
    setColour (juce::Label::textColourId, black);
}

void DialogTextInput::textEditorTextChanged (juce::TextEditor& editor)
{
    editor.applyColourToAllText (black);
    editor.setColour (juce::TextEditor::textColourId, black);

    report (editor.getText());
}

void DialogTextInput::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    juce::Component::SafePointer<DialogTextInput> self (this);
    juce::Label::textEditorReturnKeyPressed (editor);

    if (self == nullptr || modalInputInProgress)
        return;

    // Return moves on to the next box of the same dialog, as a form would;
    // only the last box hands Return to the owner.
    if (auto* parent = getParentComponent())
    {
        const auto index = parent->getIndexOfChildComponent (this);

        for (int i = index + 1; i < parent->getNumChildComponents(); ++i)
        {
            if (auto* next = dynamic_cast<DialogTextInput*> (parent->getChildComponent (i)))
            {
                if (next->isVisible() && next->isEnabled())
                {
                    next->showEditor();
                    return;
                }
            }
        }
    }

    if (onReturnKey)
        onReturnKey();
}

void DialogTextInput::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    juce::Component::SafePointer<DialogTextInput> self (this);
    juce::Label::textEditorEscapeKeyPressed (editor);

    // The edit was thrown away, so the owner goes back to the committed text.
    if (self != nullptr)
        report (getText());
}

void DialogTextInput::report (const juce::String& text)
{
    if (text != lastReportedText && onTextChange)
    {
        lastReportedText = text;
        onTextChange (text);
    }
}
