/*
 * Drives UndoableStateCommand's rate action through a juce::UndoManager on a PluginProcessor, as
 * the knob's gesture does: move the rate, open a transaction, then perform the action. The tests
 * check four things. Undo and redo must restore the rate together with the preset's dirty flag and
 * name, and must notify the host. Each gesture must be an undo step of its own. An empty history
 * must leave the rate, the preset and stateChangeCounter untouched. The 30000-unit limit must drop
 * the oldest step. A last test runs a SimpleAction directly to pin its size and how it calls its
 * callables.
 */
#include "core/PluginProcessor.h"
#include "core/UndoableStateCommand.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
// Counts what the host is told about the rate.
struct HostSpy : public juce::AudioProcessorListener
{
    // Only parameter notifications are counted, since undo must reach the host through them.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int parameterChanges = 0;
};

class UndoableStateCommandTest : public TemporaryHomeTest
{
protected:
    // Reads the rate in Hz, the parameter's own range, not its 0-to-1 value.
    float rate() const { return processor.rateParameter->get(); }

    void setRate (float hz)
    {
        // Goes through the host-notifying setter with a normalised value, as a knob would.
        processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (hz));
    }

    // What the main screen does when a drag on the knob ends.
    void gesture (float fromHz, float toHz)
    {
        // The rate moves before the step is recorded, because by the end of the gesture the knob
        // is already at toHz.
        setRate (toHz);
        // A new transaction for each gesture makes it a separate undo step, which is what lets
        // undo walk back one gesture at a time.
        undoManager.beginNewTransaction ("Rate Change");
        // UndoManager::perform takes ownership of the raw pointer, hence release().
        undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, fromHz, toHz).release());
    }

    void expectPreset (bool dirty, const juce::String& name) const
    {
        EXPECT_EQ (processor.getPresetState().isDirty(), dirty);
        EXPECT_EQ (processor.getPresetState().getName(), name);
    }

    PluginProcessor processor;
    // Keeps at most 30000 units of history and at least 30 transactions; at one unit per step,
    // that is 30000 gestures.
    juce::UndoManager undoManager { 30000, 30 };
};
} // namespace

TEST_F (UndoableStateCommandTest, UndoAndRedoMoveRateAndPresetTogether)
{
    HostSpy host;
    processor.addListener (&host);

    gesture (36000.0f, 8000.0f);
    EXPECT_NEAR (rate(), 8000.0f, 0.01f);
    expectPreset (true, "Default Preset");

    const auto changesBeforeUndo = host.parameterChanges;
    ASSERT_TRUE (undoManager.undo());
    EXPECT_NEAR (rate(), 36000.0f, 0.01f);
    expectPreset (false, "Default Preset");
    // The undo must notify the host, not just set the value quietly.
    EXPECT_GT (host.parameterChanges, changesBeforeUndo);

    // The preset is renamed meanwhile; redo brings back the name of the gesture.
    processor.restorePresetState (PresetState (false, "Renamed"));
    ASSERT_TRUE (undoManager.redo());
    EXPECT_NEAR (rate(), 8000.0f, 0.01f);
    expectPreset (true, "Default Preset");

    processor.removeListener (&host);
}

TEST_F (UndoableStateCommandTest, EachGestureIsAStepOfItsOwn)
{
    const std::vector<float> rates { 36000.0f, 12000.0f, 5000.0f, 900.0f };

    for (size_t i = 1; i < rates.size(); ++i)
        gesture (rates[i - 1], rates[i]);

    // Walks back from the last gesture: undoing gesture i must leave rate i - 1.
    for (size_t i = rates.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE (undoManager.undo());
        EXPECT_NEAR (rate(), rates[i - 1], 0.01f);
    }

    EXPECT_FALSE (undoManager.canUndo());
    // Once every gesture is undone, the preset is clean again, as it was before the first one.
    expectPreset (false, "Default Preset");
}

TEST_F (UndoableStateCommandTest, UndoWithoutHistoryChangesNothing)
{
    setRate (3000.0f);
    // setRate alone records no step; the counter is captured to show that a failed undo touches
    // nothing.
    const auto counter = processor.stateChangeCounter.load();

    EXPECT_FALSE (undoManager.undo());

    EXPECT_NEAR (rate(), 3000.0f, 0.01f);
    expectPreset (false, "Default Preset");
    EXPECT_EQ (processor.stateChangeCounter.load(), counter);
}

TEST_F (UndoableStateCommandTest, TheHistoryHolds30000StepsAndDropsTheOldest)
{
    // Rate n belongs to gesture n; gesture n goes from rate n - 1 to rate n.
    const auto rateOf = [] (int n) { return 1000.0f + static_cast<float> (n % 20000); };

    // With 30000 gestures all of them fit and undo reaches rate 0. With 30001 the first is
    // dropped, so undo stops at rate 1, still after 30000 steps.
    for (const auto& [gestures, oldestReachable] : { std::pair { 30000, 0 }, std::pair { 30001, 1 } })
    {
        SCOPED_TRACE (gestures);
        // Clears the history left by the previous case before starting again.
        undoManager.clearUndoHistory();
        setRate (rateOf (0));

        for (int n = 1; n <= gestures; ++n)
            gesture (rateOf (n - 1), rateOf (n));

        int undone = 0;

        while (undoManager.undo())
            ++undone;

        EXPECT_EQ (undone, 30000);
        EXPECT_NEAR (rate(), rateOf (oldestReachable), 0.01f);
    }
}

TEST_F (UndoableStateCommandTest, AStepIsOneUnitAndRunsItsCallables)
{
    int performed = 0;
    int undone = 0;
    // A SimpleAction wraps a perform callable and an undo callable.
    UndoableStateCommand::SimpleAction action ([&] { ++performed; }, [&] { ++undone; });

    EXPECT_EQ (action.getSizeInUnits(), 1);
    EXPECT_TRUE (action.perform());
    EXPECT_TRUE (action.undo());
    // A repeated undo is not refused: it runs the undo callable again and reports success.
    EXPECT_TRUE (action.undo());
    EXPECT_EQ (performed, 1);
    EXPECT_EQ (undone, 2);
}
