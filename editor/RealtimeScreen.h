#pragma once

#include "editor/ScreenInterface.h"

#include <cstdint>
#include <memory>

class BackgroundSection;
class DialogsSection;
class PluginProcessorEditor;
class TopSection;
class VontaRotaryKnob;

// The main screen: the rate knob with its value text over the background and
// top sections. It turns knob gestures into host changes and one undo step per
// gesture, answers the undo and redo keys, and keeps the knob in step with
// whatever else moves the rate.
class RealtimeScreen : public ScreenInterface,
                       public juce::Timer,
                       public juce::FileDragAndDropTarget,
                       public juce::KeyListener
{
public:
    explicit RealtimeScreen (PluginProcessorEditor&);
    ~RealtimeScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void prepareScreen() override;
    void loadFonts() override;
    void refreshFromProcessor() override;

    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    void createSliders();

    static juce::String formatRateText (double value);

    PluginProcessorEditor& editor;
    std::unique_ptr<DialogsSection> dialogsSection;
    std::unique_ptr<TopSection> topSection;
    std::unique_ptr<BackgroundSection> backgroundSection;
    juce::Font screenFont { 14.0f };
    std::unique_ptr<VontaRotaryKnob> rateKnob;
    float rateAtGestureStart = 0.0f;
    std::int32_t gestureDepth = 0;
    std::uint32_t lastStateCounter = 0;
    float lastRate = 0.0f;

    using ScreenInterface::keyPressed;

private:
    void onRateDragStart();
    void onRateValueChange (double value);
    void onRateDragEnd();
    void onRateMouseEnter();
    void onRateMouseExit();

    float currentRate() const;
    juce::String valueTextOf (double value) const;
    bool isMouseButtonDownOnKnob() const;
    void recordStateChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
