#include "DialogTesting.h"

#include "support/MessageLoop.h"

#include <cstdlib>
#include <stdexcept>

namespace dialog_testing
{
namespace
{
// Away from the middle of the screen, where the virtual display keeps its
// pointer, and with room around the editor for a dialog at either scale.
const juce::Point<int> editorPosition { 300, 200 };

juce::int64 lastEventTime = 0;

// Two clicks in quick succession at the same place would make a double click,
// and a press held for long a long press; every click gets its own time, far
// from the last one, and its events follow each other closely.
juce::int64 startClick()
{
    lastEventTime = juce::jmax (lastEventTime + 1000, juce::Time::currentTimeMillis());
    return lastEventTime;
}

juce::int64 nextEventTime()
{
    return ++lastEventTime;
}

void sendMouse (juce::Component& window, juce::Point<float> position, juce::ModifierKeys mods)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        throw std::runtime_error ("the window has no peer");

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            nextEventTime());
}
} // namespace

OpenEditor::OpenEditor (PluginProcessor& processor)
{
    pluginEditor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));

    if (pluginEditor == nullptr)
        throw std::runtime_error ("the processor made no editor of ours");

    pluginEditor->setTopLeftPosition (editorPosition);
    pluginEditor->setVisible (true);
    pluginEditor->addToDesktop (0);

    dialogsSection = findChildOfType<DialogsSection> (*pluginEditor);

    if (dialogsSection == nullptr)
    {
        ownSection = std::make_unique<DialogsSection> (*pluginEditor);
        auto* screen = pluginEditor->findChildWithID ("realtimeScreen");
        (screen != nullptr ? screen : pluginEditor.get())->addAndMakeVisible (*ownSection);
        dialogsSection = ownSection.get();
    }
}

OpenEditor::~OpenEditor()
{
    // A host closes the editor and deletes it; the section goes with it.
    ownSection.reset();
    pluginEditor->removeFromDesktop();
    pluginEditor.reset();
}

::testing::AssertionResult waitFor (const std::function<bool()>& condition, const char* what, int timeoutMs)
{
    if (testing_support::pumpUntil (condition, timeoutMs))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "timed out waiting until " << what;
}

void letTicksPass (DialogsSection& section, int ticks)
{
    // A timer of our own on the same message thread; it runs after the
    // section's ticks that were due before it.
    struct TickCounter : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    } counter;

    counter.startTimer (juce::jmax (1, section.getTimerInterval()));
    testing_support::pumpUntil ([&] { return counter.count >= ticks; }, 10000);
    counter.stopTimer();
}

void pressKey (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        throw std::runtime_error ("the window has no peer");

    peer->handleKeyPress (key);
    testing_support::pumpUntil ([] { return false; }, 0);
}

void typeText (juce::Component& window, const juce::String& text)
{
    for (auto character : text)
        pressKey (window, juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

void clickAt (juce::Component& window, juce::Point<int> positionInWindow)
{
    const auto position = positionInWindow.toFloat();
    startClick();
    sendMouse (window, position, {});
    sendMouse (window, position, juce::ModifierKeys::leftButtonModifier);
    sendMouse (window, position, {});
    testing_support::pumpUntil ([] { return false; }, 0);
}

void clickOn (juce::Component& window, juce::Component& target)
{
    clickAt (window, window.getLocalPoint (&target, target.getLocalBounds().getCentre()));
}

juce::Point<int> screenCentreOf (const juce::Component& component)
{
    return component.localPointToGlobal (component.getLocalBounds().getCentre());
}

juce::File pictureFolder()
{
    if (const auto* folder = std::getenv ("VONTA_PICTURE_DIR"); folder != nullptr && *folder != 0)
        return juce::File (juce::String::fromUTF8 (folder));

    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-pictures");
}

void writePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = pictureFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();

    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, stream)) << file.getFullPathName();
    std::cout << "picture: " << file.getFullPathName() << std::endl;
}
} // namespace dialog_testing
