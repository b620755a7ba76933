/*
 * Drives a full editor shown in a desktop window with simulated mouse and key events. Each test
 * checks what an action leaves behind: the rate parameter, the knob's value, the undo manager, the
 * host's gesture and change counters, the processor's state-change counter, the preset's dirty
 * flag and the status text. The fixture opens the editor, wraps it in a window and pumps the
 * message loop until the screen is up and its poll matches the processor. Every test therefore
 * starts from a synced screen. Later poll results are waited for through pumpUntil rather than
 * assumed after one tick.
 */
#include "DesktopWindow.h"
#include "EditorHarness.h"
#include "editor/BackgroundSection.h"
#include "editor/DialogsSection.h"
#include "editor/PluginInterface.h"
#include "editor/RealtimeScreen.h"
#include "editor/TopSection.h"
#include "editor/VontaRotaryKnob.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <thread>

using editor_harness::asHostSees;
using editor_harness::OpenEditor;
using editor_harness::sameValue;
using testing_support::pumpUntil;
using testing_support::TemporaryHomeTest;

namespace
{
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto dial = OpenEditor::dialCentre();

// The editor in a window of its own, past the splash, ready for the mouse.
class RealtimeScreenTest : public TemporaryHomeTest
{
protected:
    // The asserts follow the order of dependency: the window needs the editor, waitForScreen needs
    // the window, and the poll check needs the screen. A failed ASSERT ends SetUp and the test
    // body is skipped.
    void SetUp() override
    {
        open = std::make_unique<OpenEditor>();
        ASSERT_NE (open->editor, nullptr);
        ASSERT_NE (open->screen, nullptr);
        window = std::make_unique<DesktopWindow> (*open->editor);
        ASSERT_TRUE (open->waitForScreen());
        // The first tick syncs the poll with the processor.
        ASSERT_TRUE (pumpUntil ([this] { return sameValue (open->screen->lastRate, open->rate()); }));
    }

    // The window, built around the editor, goes before the editor it shows.
    void TearDown() override
    {
        window.reset();
        open.reset();
    }

    // A left-button drag on the dial: down, moved by the offset, released.
    void drag (std::initializer_list<juce::Point<float>> offsets)
    {
        window->moveTo (dial);
        window->press (dial, left);

        for (auto offset : offsets)
            window->moveTo (dial + offset, left);

        // The release happens where the pointer last was, or at the dial centre when no offsets
        // are given, so the pointer never jumps before the button comes up.
        const auto last = offsets.size() > 0 ? dial + *(offsets.end() - 1) : dial;
        window->release (last);
    }

    juce::UndoManager& undo() { return open->editor->undoManager; }
    // Read atomically. Tests take a value before an action and compare afterwards to see whether a
    // state change was counted.
    int counter() const { return open->processor.stateChangeCounter.load(); }

    // Runs the message loop until the screen's poll has seen the current rate.
    ::testing::AssertionResult pollHasSeenRate (float rate)
    {
        if (pumpUntil ([&] { return sameValue (open->screen->lastRate, rate); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen's poll never saw " << rate;
    }

    std::unique_ptr<OpenEditor> open;
    std::unique_ptr<DesktopWindow> window;
};
} // namespace

TEST_F (RealtimeScreenTest, KnobSitsCentredBelowTheTopStrip)
{
    // 299 + 144 / 2 = 371, the middle of the 742-wide screen, and the knob's top at 122 lies below
    // the 31-high top strip.
    EXPECT_EQ (open->knob->getBounds(), juce::Rectangle<int> (299, 122, 144, 204));
    EXPECT_EQ (open->screen->getBounds(), juce::Rectangle<int> (0, 0, 742, 417));
    EXPECT_EQ (open->screen->backgroundSection->getBounds(), juce::Rectangle<int> (0, 0, 742, 417));
    EXPECT_EQ (open->screen->topSection->getBounds(), juce::Rectangle<int> (0, 0, 742, 31));

    // Knob above both sections; the dialogs section last.
    const auto& screen = *open->screen;
    EXPECT_GT (screen.getIndexOfChildComponent (open->knob), screen.getIndexOfChildComponent (screen.topSection.get()));
    EXPECT_GT (screen.getIndexOfChildComponent (screen.topSection.get()), screen.getIndexOfChildComponent (screen.backgroundSection.get()));
    EXPECT_EQ (screen.getIndexOfChildComponent (screen.dialogsSection.get()),
               screen.getNumChildComponents() - 1);
}

TEST_F (RealtimeScreenTest, ValueTextsAreTheParametersOwn)
{
    // The table pins the edges of the formatting. 999.9 stays "999 Hz" rather than becoming a kHz
    // text, 35999.4 still reads "36.0 kHz", and from 35999.5 on the value reads "Bypass".
    const std::pair<double, const char*> cases[] = {
        { 700.0, "700 Hz" }, { 999.9, "999 Hz" }, { 1000.0, "1.0 kHz" }, { 4400.0, "4.4 kHz" },
        { 35999.4, "36.0 kHz" }, { 35999.5, "Bypass" }, { 36000.0, "Bypass" },
    };

    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (RealtimeScreen::formatRateText (value), juce::String (text)) << value;
        // The same value, passed through the parameter's normalised range, must give the host the
        // same text, up to 100 characters.
        EXPECT_EQ (RealtimeScreen::formatRateText (value),
                   asHostSees (*open->processor.rateParameter).getText (open->processor.rateParameter->convertTo0to1 ((float) value), 100))
            << value;
    }
}

TEST_F (RealtimeScreenTest, DragBecomesOneUndoStepAndOneHostGesture)
{
    // The rate starts at Bypass (36000), so dragging down the dial must lower it.
    const auto before = counter();
    // Down the dial, released while still over it.
    drag ({ { 0.0f, 20.0f }, { 0.0f, 40.0f }, { 0.0f, 60.0f } });

    const auto dragged = open->rate();
    EXPECT_LT (dragged, 36000.0f);
    const auto knobValue = open->knob->slider->getValue();
    // Equality with its own floor shows the knob snaps to whole hertz. EXPECT_NEAR then ties that
    // value to the parameter within 0.01.
    EXPECT_EQ (knobValue, std::floor (knobValue)) << "the knob holds whole hertz";
    EXPECT_NEAR (knobValue, (double) dragged, 0.01);

    // The poll's refresh keeps it on whole hertz too.
    ASSERT_TRUE (pollHasSeenRate (dragged));
    EXPECT_EQ (open->knob->slider->getValue(), knobValue);

    // One press-to-release span makes exactly one host gesture. Each of the three moves may send a
    // value, hence at least three parameter changes but only one state change.
    EXPECT_EQ (open->host.gestureBegins, 1);
    EXPECT_EQ (open->host.gestureEnds, 1);
    EXPECT_GE (open->host.parameterChanges, 3);
    EXPECT_EQ (open->host.stateChanges, 1);

    EXPECT_EQ (undo().getNumberOfUnitsTakenUpByStoredCommands(), 1);
    EXPECT_EQ (undo().getUndoDescription(), "Rate Change");
    EXPECT_EQ (counter(), before + 1);
    EXPECT_TRUE (open->processor.getPresetState().isDirty());
    EXPECT_EQ (open->editor->statusText, "Rate: " + RealtimeScreen::formatRateText ((double) dragged));

    // A second gesture is a step of its own.
    drag ({ { 0.0f, 20.0f } });
    // The second drag adds its own unit, so two units are now stored.
    EXPECT_EQ (undo().getNumberOfUnitsTakenUpByStoredCommands(), 2);
}

TEST_F (RealtimeScreenTest, GestureEndingWhereItStartedLeavesNoUndoStep)
{
    const auto before = counter();

    // A click without moving.
    window->click (dial);
    // Away and back to the very same value.
    drag ({ { 0.0f, 80.0f }, { 0.0f, 0.0f } });

    // Neither the still click nor the out-and-back drag changes the value. Both gestures still
    // reach the host, yet they leave no state change, no undo unit, no counter step and no dirty
    // preset.
    EXPECT_EQ (open->rate(), 36000.0f);
    EXPECT_EQ (open->host.gestureBegins, 2);
    EXPECT_EQ (open->host.gestureEnds, 2);
    EXPECT_EQ (open->host.stateChanges, 0);
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (counter(), before);
    EXPECT_FALSE (open->processor.getPresetState().isDirty());
}

TEST_F (RealtimeScreenTest, AltClickResetsToBypassAsOneStep)
{
    // The 100-unit drag first moves the rate off Bypass, so the reset has something to change and
    // to undo.
    drag ({ { 0.0f, 100.0f } });
    const auto dragged = open->rate();
    ASSERT_LT (dragged, 36000.0f);

    window->moveTo (dial);
    // Alt held with the button makes the press reset the rate to 36000 rather than start a drag.
    window->press (dial, left | juce::ModifierKeys::altModifier);
    window->release (dial, juce::ModifierKeys::altModifier);

    EXPECT_EQ (open->rate(), 36000.0f);
    EXPECT_EQ (open->editor->statusText, "Rate: Bypass");
    // The drag and the reset are separate undo units, so one undo returns exactly the dragged
    // value.
    EXPECT_EQ (undo().getNumberOfUnitsTakenUpByStoredCommands(), 2);

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (open->rate(), dragged);
}

TEST_F (RealtimeScreenTest, HoverShowsTheHintAndLeavingClearsIt)
{
    // The value is set from the message thread and the test waits for the poll, so the hint
    // carries the new 4.4 kHz text.
    open->processor.rateParameter->setValueNotifyingHost (open->processor.rateParameter->convertTo0to1 (4400.0f));
    ASSERT_TRUE (pollHasSeenRate (4400.0f));

    window->moveTo (dial);
    EXPECT_EQ (open->editor->statusText, "Rate: 4.4 kHz (drag to change, double click to reset)");
    EXPECT_TRUE (open->knob->lookAndFeel.hovered);

    // (20, 300) lies left of the knob, whose bounds start at x 299, so the pointer leaves it.
    window->moveTo ({ 20.0f, 300.0f });
    EXPECT_TRUE (open->editor->statusText.isEmpty());
    EXPECT_FALSE (open->knob->lookAndFeel.hovered);
}

TEST_F (RealtimeScreenTest, UndoAndRedoKeysMoveRateAndPresetState)
{
    drag ({ { 0.0f, 100.0f } });
    const auto dragged = open->rate();
    ASSERT_LT (dragged, 36000.0f);
    ASSERT_TRUE (open->processor.getPresetState().isDirty());

    // A click on the dial gives the screen the keyboard focus, as a user's would.
    ASSERT_TRUE (pumpUntil ([&] { return open->screen->hasKeyboardFocus (true); }))
        << "the screen never got the keyboard focus";
    auto* peer = open->editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // Keys go in through the window's peer, so they travel the focus path to the screen as a real
    // key press would. The return value says whether anything consumed the key.
    auto press = [&] (int key, int mods) { return peer->handleKeyPress (juce::KeyPress (key, juce::ModifierKeys (mods), 0)); };
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    auto before = counter();
    EXPECT_TRUE (press ('z', ctrl));
    EXPECT_EQ (open->rate(), 36000.0f);
    EXPECT_FALSE (open->processor.getPresetState().isDirty());
    EXPECT_EQ (counter(), before + 1);
    // Two host state changes by now: one from the drag and one from this undo.
    EXPECT_EQ (open->host.stateChanges, 2);
    // The knob follows at the next poll.
    ASSERT_TRUE (pumpUntil ([&] { return sameValue (open->knob->slider->getValue(), 36000.0); }));

    // Ctrl+Shift+Z redoes, and Ctrl+Y does too below.
    EXPECT_TRUE (press ('Z', ctrl | shift));
    EXPECT_EQ (open->rate(), dragged);
    EXPECT_TRUE (open->processor.getPresetState().isDirty());
    ASSERT_TRUE (pumpUntil ([&] { return sameValue (open->knob->slider->getValue(), (double) dragged); }));

    EXPECT_TRUE (press ('z', ctrl));
    EXPECT_TRUE (press ('y', ctrl));
    EXPECT_EQ (open->rate(), dragged);

    // Nothing left to redo: consumed and counted, but the host is not told.
    before = counter();
    const auto stateChanges = open->host.stateChanges;
    // With nothing to redo, the key is still consumed and the counter steps, but the host's
    // state-change count stays where it was.
    EXPECT_TRUE (press ('y', ctrl));
    EXPECT_EQ (counter(), before + 1);
    EXPECT_EQ (open->host.stateChanges, stateChanges);
    EXPECT_EQ (open->rate(), dragged);

    // Other combinations stay with the host.
    before = counter();
    // With Alt added, Shift alone or no modifier at all, the key is left unconsumed and nothing
    // changes.
    EXPECT_FALSE (press ('z', ctrl | juce::ModifierKeys::altModifier));
    EXPECT_FALSE (press ('z', shift));
    EXPECT_FALSE (press ('z', 0));
    EXPECT_FALSE (press (juce::KeyPress::spaceKey, 0));
    // Called straight on the screen with a mouse button held, Ctrl+Z is refused as well.
    EXPECT_FALSE (open->screen->keyPressed (juce::KeyPress ('z', juce::ModifierKeys (ctrl | left), 0), open->screen));
    EXPECT_EQ (counter(), before);
    EXPECT_EQ (open->rate(), dragged);
}

TEST_F (RealtimeScreenTest, HostAutomationReachesTheKnobSilently)
{
    const auto before = counter();
    open->editor->statusText = {};

    // The host automates from a thread of its own.
    std::thread hostThread ([this] { asHostSees (*open->processor.rateParameter).setValue (open->processor.rateParameter->convertTo0to1 (4400.0f)); });
    // The join finishes the host's write before the message loop is pumped, so the wait below
    // covers only the poll.
    hostThread.join();

    ASSERT_TRUE (pumpUntil ([&] { return sameValue (open->knob->slider->getValue(), 4400.0); }))
        << "the knob never followed the host";
    // Following the host is silent: no status text, no undo unit, no counter step and no gesture.
    EXPECT_TRUE (open->editor->statusText.isEmpty());
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (counter(), before);
    EXPECT_EQ (open->host.gestureBegins, 0);
}

TEST_F (RealtimeScreenTest, KnobHeldByTheMouseIgnoresAutomation)
{
    window->moveTo (dial);
    // The button stays down and the pointer never moves, so the knob is held at its starting
    // 36000.
    window->press (dial, left);

    asHostSees (*open->processor.rateParameter).setValue (open->processor.rateParameter->convertTo0to1 (4400.0f));
    ASSERT_TRUE (pollHasSeenRate (4400.0f));
    // The poll has seen 4400, yet the held knob keeps its value.
    EXPECT_EQ (open->knob->slider->getValue(), 36000.0);

    // Released so the press ends before tear-down.
    window->release (dial);
}

TEST_F (RealtimeScreenTest, ClosingTheEditorMidDragEndsTheHostGestureWithoutAStep)
{
    window->moveTo (dial);
    window->press (dial, left);
    // The 90-unit move changes the rate and leaves one host gesture open.
    window->moveTo (dial + juce::Point<float> (0.0f, 90.0f), left);
    ASSERT_LT (open->rate(), 36000.0f);
    ASSERT_EQ (open->host.gestureBegins, 1);
    const auto before = counter();

    // The host deletes the editor while the button is still down; only then
    // does the window go (taking the pointer with it).
    open->close();
    window.reset();

    // The open gesture still ends exactly once. The half-finished drag records no state change and
    // leaves the preset clean.
    EXPECT_EQ (open->host.gestureEnds, 1);
    EXPECT_EQ (open->host.stateChanges, 0);
    EXPECT_EQ (counter(), before);
    EXPECT_FALSE (open->processor.getPresetState().isDirty());
}

TEST_F (RealtimeScreenTest, FilesDraggedOntoTheScreenAreDeclined)
{
    // A file path and an empty list are both declined.
    EXPECT_FALSE (open->screen->isInterestedInFileDrag ({ "/tmp/a.wav" }));
    EXPECT_FALSE (open->screen->isInterestedInFileDrag ({}));
}

TEST_F (RealtimeScreenTest, BackgroundRedrawsOnlyWhenTheSavedStateMoves)
{
    // Something that paints whenever the screen's area is painted again.
    struct PaintCounter : juce::Component
    {
        // Counts every paint call. As a child covering the whole screen, it is painted whenever
        // the screen's area is.
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } probe;
    // It lets clicks through, so it does not take the mouse from the screen beneath.
    probe.setInterceptsMouseClicks (false, false);
    open->screen->addAndMakeVisible (probe);
    probe.setBounds (open->screen->getLocalBounds());

    auto& background = *open->screen->backgroundSection;
    ASSERT_TRUE (pumpUntil ([&] { return background.paintCount > 0 && probe.paints > 0; }));
    // Waits until the background has recorded the current counter, so the later bump is the only
    // change it can notice.
    ASSERT_TRUE (pumpUntil ([&] { return background.lastStateChangeCounter == (std::uint32_t) counter(); }));
    const auto painted = background.paintCount;

    // Automation repaints the screen, but the background comes from its buffer.
    const auto probePaints = probe.paints;
    // Moves the rate to 12000, which repaints the screen without touching the saved-state counter.
    open->processor.rateParameter->setValueNotifyingHost (open->processor.rateParameter->convertTo0to1 (12000.0f));
    ASSERT_TRUE (pumpUntil ([&] { return probe.paints > probePaints; })) << "the screen was never repainted";
    EXPECT_EQ (background.paintCount, painted);

    // A state change (as a preset load makes) redraws it once the poll sees it.
    open->processor.stateChangeCounter.exchange (counter() + 1);
    ASSERT_TRUE (pumpUntil ([&] { return background.paintCount > painted; })) << "the background never redrew";

    // The probe is a local, so it leaves the screen before it goes out of scope.
    open->screen->removeChildComponent (&probe);
}

TEST_F (RealtimeScreenTest, ClicksOnTheLogoStripReachWhatLiesBeneath)
{
    auto& screen = *open->screen;
    // (371, 15) is the middle of the 31-high top strip, over the logo. The hit lands on the
    // background because the top section takes no clicks.
    auto* hit = screen.getComponentAt (371, 15);
    EXPECT_NE (hit, screen.topSection.get());
    EXPECT_EQ (hit, screen.backgroundSection.get());
}
