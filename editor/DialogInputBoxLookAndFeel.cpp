#include "editor/DialogInputBoxLookAndFeel.h"

namespace
{
constexpr float fontHeight = 14.0f;
// The editor's text lines up with the text drawn while not editing.
constexpr float editorTopOffset = 3.75f;

const juce::Colour black { 0xFF000000u };
const juce::Colour transparent { 0x00000000u };
const juce::Colour selection { 0xFFADD8E6u };
} // namespace

DialogInputBoxLookAndFeel::DialogInputBoxLookAndFeel()
    : font (fontHeight)
{
    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);
}

void DialogInputBoxLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The frame is the input's own; the editor draws none.
    g.setColour (transparent);
    g.drawRect (0, 0, width, height, 0);
}

void DialogInputBoxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (black);
    g.setFont (font.withHeight (fontHeight));

    if (auto* editor = label.getCurrentTextEditor())
    {
        // The label puts its editor over the whole component, caption included;
        // it belongs inside the box. Nothing changes once it is in place, so
        // this does not keep asking for repaints.
        editor->setBounds (0,
                           (int) (captionHeight + editorTopOffset),
                           label.getWidth(),
                           (int) ((float) label.getHeight() - captionHeight));
        editor->setFont (font.withHeight (fontHeight));
        editor->applyColourToAllText (black);
        editor->setColour (juce::TextEditor::textColourId, black);
        editor->setColour (juce::TextEditor::backgroundColourId, transparent);
        editor->setColour (juce::TextEditor::outlineColourId, transparent);
        editor->setColour (juce::TextEditor::textColourId, black);
        editor->setColour (juce::TextEditor::highlightedTextColourId, black);
        editor->setColour (juce::TextEditor::highlightColourId, selection);
        return;
    }

    const auto border = textBorder;
    const auto caption = juce::jmin ((int) captionHeight, label.getHeight());
    const juce::Rectangle<int> textArea (border,
                                         caption + border,
                                         juce::jmax (0, label.getWidth() - 2 * border),
                                         juce::jmax (0, label.getHeight() - caption - 2 * border));

    g.drawText (label.getText(), textArea, juce::Justification::centredLeft, true);
}

juce::Font DialogInputBoxLookAndFeel::getLabelFont (juce::Label&)
{
    return font.withHeight (fontHeight);
}
