#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the root component needs of a screen. A screen's constructor calls
// prepareScreen() and loadFonts() before it builds its controls.
class ScreenInterface : public juce::Component
{
public:
    ~ScreenInterface() override;

    void paint (juce::Graphics&) override = 0;
    void resized() override = 0;

    virtual void prepareScreen() = 0;
    virtual void loadFonts() = 0;
    // Brings the screen's controls in line with the processor.
    virtual void refreshFromProcessor() = 0;
};
