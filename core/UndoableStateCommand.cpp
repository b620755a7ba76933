#include "core/UndoableStateCommand.h"

#include "core/PluginProcessor.h"
#include "core/StateTrees.h"

#include <memory>
#include <utility>

namespace UndoableStateCommand
{
SimpleAction::SimpleAction (std::function<void()> doFn, std::function<void()> undoFn)
    : doFunction (std::move (doFn)),
      undoFunction (std::move (undoFn))
{
}

SimpleAction::~SimpleAction() = default;

bool SimpleAction::perform()
{
    doFunction();
    return true;
}

bool SimpleAction::undo()
{
    undoFunction();
    return true;
}

int SimpleAction::getSizeInUnits()
{
    return 1;
}

namespace
{
// The preset states on either side of a gesture. The step's first run finds
// them at the instant the gesture takes effect, so that a restore a host gave
// a moment before is what the gesture starts from, and what undo brings back.
struct GestureStates
{
    PresetState before;
    PresetState after;
    bool performed = false;
};
} // namespace

std::unique_ptr<SimpleAction> makeVaZeRateAction (PluginProcessor& processor, float oldRateHz, float newRateHz)
{
    auto newTree = createVaZeTree (processor.rateParameter);
    newTree.setProperty (stateIds::rateHz, static_cast<double> (newRateHz), nullptr);

    auto oldTree = newTree.createCopy();
    oldTree.setProperty (stateIds::rateHz, static_cast<double> (oldRateHz), nullptr);

    auto states = std::make_shared<GestureStates>();
    states->before = processor.getPresetState();
    states->after = processor.getPresetState();
    states->after.setDirty (true);

    // An undo or redo is the user's newest word on the rate and the preset
    // state together, so the processor sets both as one state.
    auto perform = [&processor, newTree = std::move (newTree), states]
    {
        if (states->performed)
        {
            processor.applyRateAndPresetState (newTree, states->after);
            return;
        }

        const auto transition = processor.applyRateGesture (newTree);
        states->before = transition.before;
        states->after = transition.after;
        states->performed = true;
    };

    auto undo = [&processor, oldTree = std::move (oldTree), states]
    {
        processor.applyRateAndPresetState (oldTree, states->before);
    };

    return std::make_unique<SimpleAction> (std::move (perform), std::move (undo));
}
} // namespace UndoableStateCommand
