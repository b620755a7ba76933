#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark colours of the settings menu; everything else is JUCE's own look.
class SettingsMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SettingsMenuLookAndFeel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenuLookAndFeel)
};
