#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of a dialog's text box. The box and its caption are drawn by the
// input itself; this look places the text inside the box, keeps the editor
// free of a frame of its own and keeps every text black on white.
class DialogInputBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DialogInputBoxLookAndFeel();

    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    int textBorder = 5;
    // Height of the caption strip above the box; set by the input that uses this look.
    float captionHeight = 0.0f;
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogInputBoxLookAndFeel)
};
