#pragma once

#include "core/PluginProcessor.h"
#include "editor/DialogsSection.h"
#include "editor/PluginProcessorEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dialog_testing
{
// An editor as a host shows it: on the desktop, at a known place. It finds the
// dialogs section that the editor's screen carries; while the screen does not
// carry one yet, it puts one into the screen itself, as the screen would.
class OpenEditor
{
public:
    explicit OpenEditor (PluginProcessor& processor);
    ~OpenEditor();

    PluginProcessorEditor& editor() const { return *pluginEditor; }
    DialogsSection& section() const { return *dialogsSection; }

private:
    std::unique_ptr<PluginProcessorEditor> pluginEditor;
    std::unique_ptr<DialogsSection> ownSection;
    DialogsSection* dialogsSection = nullptr;
};

template <typename Type>
Type* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            return match;

        if (auto* match = findChildOfType<Type> (*child))
            return match;
    }

    return nullptr;
}

template <typename Type>
Type& findChildWithId (juce::Component& parent, const juce::String& componentId)
{
    auto* found = dynamic_cast<Type*> (parent.findChildWithID (componentId));

    if (found == nullptr)
        throw std::runtime_error (("no child with the ID " + componentId).toStdString());

    return *found;
}

// Runs the message loop until the condition holds; fails the test, saying what
// it waited for, when it does not hold in time.
::testing::AssertionResult waitFor (const std::function<bool()>& condition, const char* what, int timeoutMs = 5000);

// Lets the dialogs section run a few timer ticks, for checks that something
// did not happen.
void letTicksPass (DialogsSection& section, int ticks = 5);

// Key presses and mouse clicks go through the window's peer, the way the
// window system delivers them: to the focused component and through modal
// state.
void pressKey (juce::Component& window, const juce::KeyPress& key);
void typeText (juce::Component& window, const juce::String& text);
void clickOn (juce::Component& window, juce::Component& target);
void clickAt (juce::Component& window, juce::Point<int> positionInWindow);

// The top-level windows of a kind that are on the desktop now.
template <typename Type>
int countWindowsOnDesktop()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<Type*> (desktop.getComponent (i)) != nullptr)
            ++count;

    return count;
}

// Where a component's centre lies on the screen, in desktop units.
juce::Point<int> screenCentreOf (const juce::Component& component);

// The folder that pictures for people to look at go to.
juce::File pictureFolder();
void writePicture (const juce::Image& image, const juce::String& name);
} // namespace dialog_testing

#include "support/TemporaryHome.h"

namespace dialog_testing
{
// A processor in a home of its own, with editors opened and closed on it as a
// host would.
class EditorDialogsTest : public testing_support::TemporaryHomeTest
{
protected:
    void TearDown() override { closeEditor(); }

    void openEditor() { openedEditor = std::make_unique<OpenEditor> (processor); }
    void closeEditor() { openedEditor.reset(); }

    PluginProcessorEditor& editor() const { return openedEditor->editor(); }
    DialogsSection& section() const { return openedEditor->section(); }

    // What the settings menu does.
    void requestSavePresetDialog() { processor.savePresetDialogRequested.exchange (true); }
    void requestLicenceDialog() { processor.eulaDialogRequested.exchange (true); }

    PluginProcessor processor;
    std::unique_ptr<OpenEditor> openedEditor;
};
} // namespace dialog_testing
