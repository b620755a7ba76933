#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AdComponent;
class Infobar;
class PluginProcessorEditor;
class ScreenInterface;
class SplashComponent;

// The editor's only child and the root of everything drawn. It holds the fixed
// design in design units, scales it through one transform, and decides which
// layer shows: the splash while the processor boots, the ad panel while an ad
// is up, and otherwise the screen with the information bar.
class PluginInterface : public juce::Component,
                        public juce::Timer
{
public:
    explicit PluginInterface (PluginProcessorEditor&);
    ~PluginInterface() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void handleAdReady();
    void handleAdClosed();

    PluginProcessorEditor& editor;
    std::unique_ptr<ScreenInterface> screen;
    std::unique_ptr<AdComponent> adComponent;
    std::unique_ptr<Infobar> infobar;
    std::unique_ptr<SplashComponent> splash;
    float uiScale = 1.0f;
    bool showSplash = true;
    bool showAd = false;
    bool initialised = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInterface)
};
