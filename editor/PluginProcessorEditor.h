#pragma once

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/ScalingManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginInterface;

// The window content the host opens for one processor. It owns everything of
// the user interface: the root component, the undo history of rate changes,
// the preset folders, the UI scale and the status line.
class PluginProcessorEditor : public juce::AudioProcessorEditor,
                              public juce::Timer
{
public:
    // The fixed design, in units that the UI scale multiplies.
    static constexpr int designWidth = 742;
    static constexpr int designHeight = 446;
    // Room left around the editor on its display when deciding whether a scale fits.
    static constexpr float displayMargin = 80.0f;

    explicit PluginProcessorEditor (PluginProcessor&);
    ~PluginProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    bool fitsOnScreen (float scale) const;
    float getEffectiveScale() const;
    void applyEffectiveScale();

    // The fit rule on its own: whether the design at this scale, with the margin,
    // fits a display's user area.
    static bool fitsUserArea (float scale, juce::Rectangle<int> userArea);
    // The display an editor covering this screen area is on: the one with the
    // largest overlap, the later one winning a tie (so the last one when none
    // overlaps). Returns -1 for an empty list.
    static int chooseDisplayIndex (const juce::Array<juce::Rectangle<int>>& totalAreas,
                                   juce::Rectangle<int> area);
    static juce::Rectangle<int> sizeForScale (float scale);

    PluginProcessor& pluginProcessor;
    ScalingManager scalingManager;
    bool initialScaleApplied = false;
    std::unique_ptr<PluginInterface> pluginInterface;
    juce::UndoManager undoManager { 30000, 30 };
    std::unique_ptr<PresetManager> presetManager;
    juce::String statusText;

private:
    juce::Rectangle<int> getOnScreenArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};

#if VONTA_TEST_HOOKS
// How many delayed scale checks the editors of this binary have scheduled, and
// how many of them have run. The check's timer cannot be cancelled, so a host
// test that unloads the plug-in waits for the two to agree; exported from the
// bundle so that a host can look them up by name.
extern "C" __attribute__ ((visibility ("default"))) int vontaScaleChecksScheduledForTests();
extern "C" __attribute__ ((visibility ("default"))) int vontaScaleChecksRunForTests();
#endif
