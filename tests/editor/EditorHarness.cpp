/*
 * Shared helpers for the editor tests. OpenEditor builds a processor and can first pump the
 * message loop until its boot flag clears. It registers a HostRecorder to count what a host would
 * see, builds the editor through createEditorIfNeeded and finds the screen, rate knob and splash.
 * close tells the processor the editor is going before destroying it.
 * expectDelayedScaleCheckSettles saves a UI scale of 1.5, opens the editor, can size it as if it
 * came from another display, shows it on the desktop and waits for the delayed check and the
 * root's transform.
 */
#include "EditorHarness.h"

#include "DesktopWindow.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "editor/PluginInterface.h"
#include "editor/RealtimeScreen.h"
#include "editor/SplashComponent.h"
#include "editor/VontaRotaryKnob.h"
#include "support/MessageLoop.h"

namespace editor_harness
{
void expectDelayedScaleCheckSettles (const DelayedScaleCase& c, int width, int height, float scale)
{
    SCOPED_TRACE (c.what);
    // Saved before the editor is built, so the editor reads 1.5 as its desired scale when it is
    // constructed.
    SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");

    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto& editor = *open.editor;
    EXPECT_EQ (editor.scalingManager.desiredScale, 1.5f);

    // A positive scaleElsewhere fakes an earlier display by setting the current scale and size
    // directly, as in the case opened at 1.5 elsewhere, set to 1113 by 669. With 0, the editor's
    // own opening size must already equal widthBeforeShowing by heightBeforeShowing.
    if (c.scaleElsewhere > 0.0f)
    {
        editor.scalingManager.currentScale = c.scaleElsewhere;
        editor.setSize (c.widthBeforeShowing, c.heightBeforeShowing);
    }

    EXPECT_EQ (editor.getWidth(), c.widthBeforeShowing);
    EXPECT_EQ (editor.getHeight(), c.heightBeforeShowing);

    // Shown on the desktop, the delayed check looks again at the display the
    // window is really on.
    DesktopWindow window (editor);
    // The window must be on the desktop before the check can settle; the assertion fails if
    // initialScaleApplied never turns true while the loop is pumped.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor.initialScaleApplied; })) << "the delayed scale check";

    EXPECT_EQ (editor.getWidth(), width);
    EXPECT_EQ (editor.getHeight(), height);
    EXPECT_EQ (editor.scalingManager.currentScale, scale);
    // The wish stays for a display with room for it.
    EXPECT_EQ (editor.scalingManager.desiredScale, 1.5f);
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");

    // The root's next tick takes the scale into its transform.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return sameValue (editor.pluginInterface->uiScale, scale); }))
        << "the root component drawing at " << scale;
    EXPECT_EQ (editor.pluginInterface->getTransform().mat00, scale);
    EXPECT_EQ (editor.pluginInterface->getTransform().mat11, scale);
}

// Pre-order search: the root is tested first, then each child's subtree in child order, and the
// first match is returned. The result is null when no component has the ID.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int, float) { ++parameterChanges; }

void HostRecorder::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only changes flagged as non-parameter state are counted; any other kind of change report is
    // ignored.
    if (details.nonParameterStateChanged)
        ++stateChanges;
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) { ++gestureBegins; }
void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) { ++gestureEnds; }

OpenEditor::OpenEditor (bool waitForBoot)
{
    if (waitForBoot)
    {
        EXPECT_TRUE (testing_support::pumpUntil ([this] { return ! processor.isBooting.load(); }))
            << "the processor's boot second never ended";
    }

    // The listener is in place before the editor is built, so anything the processor reports while
    // the editor is being created is already counted.
    processor.addListener (&host);

    // Built the way a host builds it.
    editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditorIfNeeded()));

    // A null here means the processor built nothing or something other than a
    // PluginProcessorEditor; the lookups below are skipped and every part pointer stays null.
    if (editor == nullptr)
    {
        ADD_FAILURE() << "the processor did not build a PluginProcessorEditor";
        return;
    }

    screen = dynamic_cast<RealtimeScreen*> (findById (*editor, "realtimeScreen"));
    knob = dynamic_cast<VontaRotaryKnob*> (findById (*editor, "rateKnob"));
    // The splash is taken from the root's member rather than searched for by ID.
    splash = editor->pluginInterface != nullptr ? editor->pluginInterface->splash.get() : nullptr;
    EXPECT_NE (screen, nullptr);
    EXPECT_NE (knob, nullptr);
    EXPECT_NE (splash, nullptr);
}

OpenEditor::~OpenEditor()
{
    // Closing first keeps the listener attached while the editor goes away.
    close();
    processor.removeListener (&host);
}

void OpenEditor::close()
{
    // The processor is told before the editor is destroyed; EditorWindowTest then calls
    // createEditorIfNeeded on the same processor for a fresh editor.
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
    screen = nullptr;
    knob = nullptr;
    splash = nullptr;
}

::testing::AssertionResult OpenEditor::waitForScreen()
{
    // Without this guard the polling lambda would dereference a null screen.
    if (screen == nullptr)
        return ::testing::AssertionFailure() << "no screen";

    if (testing_support::pumpUntil ([this] { return screen->isVisible(); }))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the screen never became visible";
}
} // namespace editor_harness
