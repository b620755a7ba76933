#include "EditorHarness.h"

#include "editor/PluginInterface.h"
#include "editor/RealtimeScreen.h"
#include "editor/SplashComponent.h"
#include "editor/VontaRotaryKnob.h"
#include "support/MessageLoop.h"

namespace editor_harness
{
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

    processor.addListener (&host);

    // Built the way a host builds it.
    editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditorIfNeeded()));

    if (editor == nullptr)
    {
        ADD_FAILURE() << "the processor did not build a PluginProcessorEditor";
        return;
    }

    screen = dynamic_cast<RealtimeScreen*> (findById (*editor, "realtimeScreen"));
    knob = dynamic_cast<VontaRotaryKnob*> (findById (*editor, "rateKnob"));
    splash = editor->pluginInterface != nullptr ? editor->pluginInterface->splash.get() : nullptr;
    EXPECT_NE (screen, nullptr);
    EXPECT_NE (knob, nullptr);
    EXPECT_NE (splash, nullptr);
}

OpenEditor::~OpenEditor()
{
    close();
    processor.removeListener (&host);
}

void OpenEditor::close()
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
    screen = nullptr;
    knob = nullptr;
    splash = nullptr;
}

::testing::AssertionResult OpenEditor::waitForScreen()
{
    if (screen == nullptr)
        return ::testing::AssertionFailure() << "no screen";

    if (testing_support::pumpUntil ([this] { return screen->isVisible(); }))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the screen never became visible";
}
} // namespace editor_harness
