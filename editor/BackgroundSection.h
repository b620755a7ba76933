#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class PluginProcessorEditor;

// The lowest layer of the main screen: black, the background picture and a
// dark fade over its top. It is buffered to an image and only drawn again when
// the processor's saved state moved (presets, undo steps, full restores).
class BackgroundSection : public juce::Component,
                          public juce::Timer
{
public:
    explicit BackgroundSection (PluginProcessorEditor&);
    ~BackgroundSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    PluginProcessorEditor& editor;
    std::unique_ptr<juce::Drawable> fadeOverlay;
    juce::Image backgroundImage;
    std::uint32_t lastStateChangeCounter = 0;

   #if VONTA_TEST_HOOKS
    // How often the picture was really drawn, as opposed to copied from the buffer.
    int paintCount = 0;
   #endif

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundSection)
};
