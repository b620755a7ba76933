/*
 * Draws nothing, so the dialog's white box shows through.
 */
#include "editor/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"

void JuceDialogCustomLookAndFeelWhiteSpacerComponent::paint (juce::Graphics&) {}
