#pragma once

#include "editor/RotaryKnobLookAndFeel.h"
#include "editor/VontaSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A captioned rotary control: the dial on top, a caption line and a value line
// beneath it. It knows nothing of the processor; its owner sets the callbacks
// and the slider's range.
class VontaRotaryKnob : public juce::Component
{
public:
    VontaRotaryKnob (const juce::String& caption, const juce::Font& captionFont);
    ~VontaRotaryKnob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<juce::String (double)> textFromValue;
    std::function<void (double)> onValueChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    RotaryKnobLookAndFeel lookAndFeel;
    std::unique_ptr<VontaSlider> slider;
    juce::String labelText;
    juce::Font font;

private:
    int textBandHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VontaRotaryKnob)
};
