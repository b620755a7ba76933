#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The backdrop shown while the processor boots and behind the ad panel. The
// art is a large vector drawing, so it is rendered once at the physical pixel
// scale and then only copied, until the scale or size changes or the layer hides.
class SplashComponent : public juce::Component
{
public:
    SplashComponent();
    ~SplashComponent() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Drawable> backdrop;
    juce::Point<float> backdropOffset { -16.0f, -5.0f };
    juce::Image cachedImage;
    float cachedScale = 0.0f;

private:
    void rebuildCache (float scale, int pixelWidth, int pixelHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashComponent)
};
