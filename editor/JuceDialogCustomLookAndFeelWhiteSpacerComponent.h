#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A blank first entry in a dialog's list of components: the alert window lays
// its components out below its text, so this only adds a little air there.
// It lets the white box show through.
class JuceDialogCustomLookAndFeelWhiteSpacerComponent : public juce::Component
{
public:
    JuceDialogCustomLookAndFeelWhiteSpacerComponent() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogCustomLookAndFeelWhiteSpacerComponent)
};
