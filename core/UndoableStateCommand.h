#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

class PluginProcessor;

namespace UndoableStateCommand
{
// An undo step made of two callables. Each step stays its own: steps are never
// merged, so every knob gesture can be undone on its own.
class SimpleAction : public juce::UndoableAction
{
public:
    SimpleAction (std::function<void()> doFn, std::function<void()> undoFn);
    ~SimpleAction() override;

    bool perform() override;
    bool undo() override;

    // One unit per step: the history's unit limit is then a step limit.
    int getSizeInUnits() override;

    std::function<void()> doFunction;
    std::function<void()> undoFunction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleAction)
};

// A rate change from oldRateHz to newRateHz that also moves the preset state:
// redo marks the preset as changed, undo brings back the state from before.
std::unique_ptr<SimpleAction> makeVaZeRateAction (PluginProcessor& processor, float oldRateHz, float newRateHz);
} // namespace UndoableStateCommand
