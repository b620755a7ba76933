#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The look both dialogs share: a white box with slightly rounded corners and a
// black title and message. The alert window's own fonts and colours depend on
// the system and the JUCE version, so the dialog fixes them here.
class JuceDialogCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogCustomLookAndFeel();

    void drawAlertBox (juce::Graphics& g,
                       juce::AlertWindow& alert,
                       const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    juce::Font titleFont;
    juce::Font messageFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogCustomLookAndFeel)
};

// The light-grey, black-framed face that an outlined dialog button shows while
// the pointer is over it.
std::unique_ptr<juce::Drawable> createOutlinedButtonHoverDrawable();
