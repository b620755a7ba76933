#pragma once

#include "editor/ScreenInterface.h"

class PluginProcessorEditor;

// The main screen: the rate knob with its value text over the background and top sections.
class RealtimeScreen : public ScreenInterface
{
public:
    explicit RealtimeScreen (PluginProcessorEditor&);
    ~RealtimeScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void prepareScreen() override;
    void loadFonts() override;
    void refreshFromProcessor() override;

    PluginProcessorEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
