/*
 * Builds a real processor and its editor in a temporary HOME, and routes the editor's external
 * launches into a list instead of starting programs. SetUp installs the recorder before the editor
 * exists. TearDown undoes everything in reverse order: the editor goes before its processor, and
 * the recorder is removed last.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "editor/ExternalOpener.h"
#include "editor/Infobar.h"
#include "editor/PluginInterface.h"
#include "editor/PluginProcessorEditor.h"
#include "editor/SettingsMenu.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A real editor of a real processor in a throw-away HOME, with the link opener
// replaced by a recorder.
class EditorFixture : public testing_support::TemporaryHomeTest
{
protected:
    void SetUp() override
    {
        // The recorder reports each launch as a success, so the code under test carries on as if a
        // program had started.
        ExternalOpener::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            return true;
        });

        processor = std::make_unique<PluginProcessor>();
        // The cast gives null if createEditor returns any other editor type, and the ASSERT then
        // stops the test.
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // Tests set the global modifier keys directly, so they are cleared here to keep a held key
        // from reaching the next test.
        juce::ModifierKeys::currentModifiers = {};
        closeEditor();
        processor.reset();
        ExternalOpener::setLauncherForTests ({});
    }

    void closeEditor()
    {
        editor.reset();
    }

    // This reaches through the editor, so it is only valid while the editor is open.
    Infobar& infobar() const { return *editor->pluginInterface->infobar; }
    SettingsMenu& settingsMenu() const { return *infobar().settingsMenu; }

    // The arguments of the last launch, or nothing.
    juce::StringArray lastLaunch() const { return launches.empty() ? juce::StringArray() : launches.back(); }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::vector<juce::StringArray> launches;
};
