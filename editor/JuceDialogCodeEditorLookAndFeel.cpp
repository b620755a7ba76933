/*
 * Sets the licence viewer's text-editor colours once, in the constructor.
 */
#include "editor/JuceDialogCodeEditorLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

JuceDialogCodeEditorLookAndFeel::JuceDialogCodeEditorLookAndFeel()
{
    setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour::fromString ("FFCEC9FF"));
    setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xFF000000u));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFF000000u));
    // The track's zero alpha lets the white show through.
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000u));
}
