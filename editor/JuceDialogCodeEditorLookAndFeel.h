#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Colours of the read-only text view in the licence viewer: black text and a
// black scroll-bar thumb on white, with a lilac selection.
class JuceDialogCodeEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogCodeEditorLookAndFeel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogCodeEditorLookAndFeel)
};
