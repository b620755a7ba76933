#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The 31-unit strip at the top of the main screen with the logo centred in it.
// It lets every click through to what lies beneath.
class TopSection : public juce::Component
{
public:
    // Height of the strip the logo is centred in, whatever the section's height.
    static constexpr int stripHeight = 31;

    TopSection();
    ~TopSection() override;

    void paint (juce::Graphics&) override;

    // Where the logo's drawing goes so that its box is centred on whole units.
    static juce::Point<float> logoOrigin (juce::Rectangle<float> logoBounds, int sectionWidth);

    std::unique_ptr<juce::Drawable> logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopSection)
};
