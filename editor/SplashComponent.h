#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The backdrop shown while the processor boots and behind the ad panel.
class SplashComponent : public juce::Component
{
public:
    SplashComponent();
    ~SplashComponent() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashComponent)
};
