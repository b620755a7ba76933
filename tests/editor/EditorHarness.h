#pragma once

#include "core/PluginProcessor.h"
#include "editor/PluginProcessorEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class RealtimeScreen;
class SplashComponent;
class VontaRotaryKnob;

namespace editor_harness
{
// Exact comparison, spelled out where a float is meant to be the very same value.
template <typename T>
bool sameValue (T a, T b)
{
    return a == b;
}

// The parameter as the host reaches it.
inline juce::AudioProcessorParameter& asHostSees (juce::AudioParameterFloat& parameter) { return parameter; }

// Depth-first search of the component tree by component ID.
juce::Component* findById (juce::Component& root, const juce::String& id);

// What a host sees of the processor: change gestures and non-parameter state changes.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    int parameterChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
    int stateChanges = 0;
};

// A processor past its boot second and an editor built the way a host builds
// it, with the parts the tests reach for.
// The host opens the editor with UI scale 1.5 saved, may first size it for
// another display where the other scale applied, then shows it on this one.
struct DelayedScaleCase
{
    const char* what;
    // The scale the editor was opened at on another display; 0 when it was
    // opened on this one.
    float scaleElsewhere;
    int widthBeforeShowing;
    int heightBeforeShowing;
};

// Runs the case and expects the delayed scale check to settle at this size
// and scale, the root drawing at that scale, and the saved wish untouched.
void expectDelayedScaleCheckSettles (const DelayedScaleCase& c, int width, int height, float scale);

class OpenEditor
{
public:
    // waitForBoot: whether to let the processor's first second pass first.
    explicit OpenEditor (bool waitForBoot = true);
    ~OpenEditor();

    void close();
    // Waits for the root's poll to show the screen.
    ::testing::AssertionResult waitForScreen();

    PluginProcessor processor;
    HostRecorder host;
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
    VontaRotaryKnob* knob = nullptr;
    SplashComponent* splash = nullptr;

    float rate() const { return processor.rateParameter->get(); }
    // The centre of the dial, in the editor's coordinates at UI scale 1.0.
    static juce::Point<float> dialCentre() { return { 371.0f, 194.0f }; }
};
} // namespace editor_harness
