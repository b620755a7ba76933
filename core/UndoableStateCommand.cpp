#include "core/UndoableStateCommand.h"

#include "core/PluginProcessor.h"
#include "core/StateTrees.h"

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
std::function<void()> makeApplier (PluginProcessor& processor,
                                   juce::ValueTree vaZeTree,
                                   PresetState presetState,
                                   std::optional<StateCoordinator::Generation> firstRunSince = std::nullopt)
{
    // An undo or redo is the user's newest word on the rate and the preset
    // state together, so the processor sets both as one state. The gesture's
    // own first run belongs to the moment the step read the state: a restore
    // given since then is newer and stands over it.
    return [&processor, vaZeTree = std::move (vaZeTree), presetState = std::move (presetState), firstRunSince]() mutable
    {
        processor.applyRateAndPresetState (vaZeTree, presetState, std::exchange (firstRunSince, std::nullopt));
    };
}
} // namespace

std::unique_ptr<SimpleAction> makeVaZeRateAction (PluginProcessor& processor, float oldRateHz, float newRateHz)
{
    auto newTree = createVaZeTree (processor.rateParameter);
    newTree.setProperty (stateIds::rateHz, static_cast<double> (newRateHz), nullptr);

    auto oldTree = newTree.createCopy();
    oldTree.setProperty (stateIds::rateHz, static_cast<double> (oldRateHz), nullptr);

    const auto since = processor.beginStateChange();
    const auto before = processor.getPresetState();
    auto after = processor.getPresetState();
    after.setDirty (true);

    return std::make_unique<SimpleAction> (makeApplier (processor, std::move (newTree), after, since),
                                           makeApplier (processor, std::move (oldTree), before));
}
} // namespace UndoableStateCommand
