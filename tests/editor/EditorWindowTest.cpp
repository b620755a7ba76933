/*
 * Tests how the editor picks and applies its size and what it shows. The first group calls the
 * static rules fitsUserArea, sizeForScale and chooseDisplayIndex on made-up display rectangles.
 * The EditorWindowTest cases open the real editor on the test display inside a temporary home.
 * They cover the scale chosen at opening or from the menu, and which of splash, screen, infobar
 * and ad panel is visible during boot, after boot and while an ad shows. They also cover what a
 * rebuilt editor starts with, the preset folders, and that the processor builds this editor type.
 */
#include "DesktopWindow.h"
#include "editor/AdComponent.h"
#include "editor/Infobar.h"
#include "EditorHarness.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "editor/PluginInterface.h"
#include "editor/RealtimeScreen.h"
#include "editor/SplashComponent.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using editor_harness::OpenEditor;
using editor_harness::sameValue;
using testing_support::pumpUntil;
using testing_support::TemporaryHomeTest;

//==============================================================================
// The fit rule and the display choice, on display areas of our own.

TEST (EditorFitRule, DesignPlusMarginMustFitTheUserArea)
{
    struct Case
    {
        float scale;
        int width;
        int height;
        bool fits;
    };

    // The cases put the threshold at the design size plus 80 in each direction: 742 + 80 = 822 and
    // 446 + 80 = 526 at 1.0, then 1113 + 80 = 1193 and 669 + 80 = 749 at 1.5. One pixel short in
    // either direction fails, the area's origin plays no part, and an empty area never fits.
    const Case cases[] = {
        { 1.0f, 822, 526, true },
        { 1.0f, 821, 526, false },
        { 1.0f, 822, 525, false },
        { 1.5f, 1193, 749, true },
        { 1.5f, 1192, 900, false },
        { 1.5f, 1400, 748, false },
        { 1.5f, 1920, 1200, true },
        { 1.5f, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " on " + juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (PluginProcessorEditor::fitsUserArea (c.scale, { 100, 50, c.width, c.height }), c.fits);
    }
}

TEST (EditorFitRule, WindowSizeIsTheDesignTimesTheScaleTruncated)
{
    // 742 × 1.5 = 1113 and 446 × 1.5 = 669 exactly, so these cases involve no truncation.
    EXPECT_EQ (PluginProcessorEditor::sizeForScale (1.0f), juce::Rectangle<int> (742, 446));
    EXPECT_EQ (PluginProcessorEditor::sizeForScale (1.5f), juce::Rectangle<int> (1113, 669));
}

TEST (EditorDisplayChoice, LargestOverlapWinsAndTiesGoToTheLaterDisplay)
{
    juce::Array<juce::Rectangle<int>> sideBySide;
    sideBySide.add ({ 0, 0, 1920, 1080 });
    sideBySide.add ({ 1920, 0, 1280, 1024 });

    struct Case
    {
        const char* what;
        juce::Rectangle<int> editorArea;
        int expected;
    };

    // Overlap widths: from 1500 the editor has 420 on the first display and 322 on the second,
    // giving 0. From 1700 it has 220 against 522, giving 1. From 1549 it has 371 on each, and the
    // tie goes to the later display. Far away both overlaps are 0, so the tie rule again picks the
    // last display.
    const Case cases[] = {
        { "inside the first", { 100, 100, 742, 446 }, 0 },
        { "inside the second", { 2000, 100, 742, 446 }, 1 },
        { "mostly on the first", { 1500, 100, 742, 446 }, 0 },
        { "mostly on the second", { 1700, 100, 742, 446 }, 1 },
        { "straddling evenly", { 1920 - 371, 100, 742, 446 }, 1 },
        { "on neither", { 5000, 5000, 742, 446 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (PluginProcessorEditor::chooseDisplayIndex (sideBySide, c.editorArea), c.expected);
    }

    // An empty display list gives -1, while a single display is chosen even when the editor
    // overlaps it only partly.
    EXPECT_EQ (PluginProcessorEditor::chooseDisplayIndex ({}, { 0, 0, 742, 446 }), -1);
    juce::Array<juce::Rectangle<int>> single;
    single.add ({ 0, 0, 800, 600 });
    EXPECT_EQ (PluginProcessorEditor::chooseDisplayIndex (single, { 0, 0, 742, 446 }), 0);
}

//==============================================================================
// The real editor on the real (virtual) display.

namespace
{
class EditorWindowTest : public TemporaryHomeTest
{
protected:
    static juce::Rectangle<int> primaryUserArea()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // With no primary display, the fallback area is large enough for every size check that
        // uses it to pass.
        return display != nullptr ? display->userArea : juce::Rectangle<int> (100000, 100000);
    }
};
} // namespace

TEST_F (EditorWindowTest, WithNoSavedScaleItOpensAtTheDesignSizeAndSavesOne)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    EXPECT_EQ (open.editor->getWidth(), 742);
    EXPECT_EQ (open.editor->getHeight(), 446);
    EXPECT_EQ (open.editor->scalingManager.currentScale, 1.0f);
    // The scale is stored as text and read back as a float.
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()).getFloatValue(), 1.0f);

    // The root fills the editor and draws the design through one transform.
    auto& root = *open.editor->pluginInterface;
    EXPECT_EQ (root.getBounds(), open.editor->getLocalBounds());
    // At scale 1.0 the root's transform is the identity.
    EXPECT_TRUE (root.getTransform().isIdentity());
}

TEST_F (EditorWindowTest, SavedLargeScaleIsUsedWhenTheDisplayHasRoomForIt)
{
    // The virtual display is 1920 x 1200, room enough for 1113 x 669 and its
    // margin; a display too small for it has tests of its own
    // (EditorOnASmallDisplayTest).
    ASSERT_GE (primaryUserArea().getWidth(), 1193);
    // 1193 by 749 is the area EditorFitRule requires at scale 1.5.
    ASSERT_GE (primaryUserArea().getHeight(), 749);

    // Whichever size the editor was opened at, it must settle at 1113 by 669 and scale 1.5 on this
    // display.
    const editor_harness::DelayedScaleCase cases[] = {
        { "opened on this display", 0.0f, 1113, 669 },
        // Opened on a smaller display, where 1.5 did not fit.
        { "opened at 1.0 elsewhere and shown here", 1.0f, 742, 446 },
    };

    for (const auto& c : cases)
        editor_harness::expectDelayedScaleCheckSettles (c, 1113, 669, 1.5f);
}

TEST_F (EditorWindowTest, ScaleMenuChangeResizesAndRescalesWithinATick)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    if (! open.editor->fitsOnScreen (1.5f))
        GTEST_SKIP() << "this display has no room for the large editor";

    // What the settings menu does.
    open.editor->scalingManager.setScale (1.5f);
    // The size is checked right after this call, but the root's transform is waited for, because
    // the root only takes the new scale on a later tick.
    open.editor->applyEffectiveScale();

    EXPECT_EQ (open.editor->getWidth(), 1113);
    EXPECT_EQ (open.editor->getHeight(), 669);
    EXPECT_EQ (open.editor->pluginInterface->getBounds(), juce::Rectangle<int> (0, 0, 1113, 669));
    ASSERT_TRUE (pumpUntil ([&] { return sameValue (open.editor->pluginInterface->getTransform().mat00, 1.5f); }))
        << "the root never took the new scale";
}

TEST_F (EditorWindowTest, EditorOpenedDuringBootShowsTheSplashUntilBootEnds)
{
    OpenEditor open (false);
    ASSERT_NE (open.editor, nullptr);
    // Built without waiting, so the processor is still booting when these checks run.
    ASSERT_TRUE (open.processor.isBooting.load());

    auto& root = *open.editor->pluginInterface;
    EXPECT_TRUE (open.splash->isVisible());
    EXPECT_FALSE (open.screen->isVisible());
    EXPECT_FALSE (root.infobar->isVisible());
    EXPECT_FALSE (root.adComponent->isVisible());

    // A tick that still sees the boot keeps the splash in front.
    ASSERT_TRUE (pumpUntil ([&] { return open.splash->isVisible() && ! open.processor.isBooting.load(); }, 5000));
    ASSERT_TRUE (open.waitForScreen());

    EXPECT_FALSE (open.splash->isVisible());
    EXPECT_TRUE (root.infobar->isVisible());
    EXPECT_FALSE (root.adComponent->isVisible());
    // The hidden splash gives its rendered picture back.
    EXPECT_FALSE (open.splash->cachedImage.isValid());
}

TEST_F (EditorWindowTest, EditorOpenedAfterBootShowsTheSplashForOneTickOnly)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    EXPECT_TRUE (open.splash->isVisible());
    EXPECT_FALSE (open.screen->isVisible());
    ASSERT_TRUE (open.waitForScreen());
    EXPECT_FALSE (open.splash->isVisible());
}

TEST_F (EditorWindowTest, AdPanelCoversTheScreenUntilItIsClosed)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (open.waitForScreen());
    auto& root = *open.editor->pluginInterface;

    // Calling the callback by hand stands in for an ad arriving. The processor flag changes at
    // once, while the panel shows only after a tick.
    ASSERT_TRUE (root.adComponent->onAdReady != nullptr);
    root.adComponent->onAdReady();
    EXPECT_TRUE (open.processor.adVisible.load());
    ASSERT_TRUE (pumpUntil ([&] { return root.adComponent->isVisible(); }));

    // While the panel shows, the splash is visible behind it and the screen and infobar are
    // hidden.
    EXPECT_TRUE (open.splash->isVisible());
    EXPECT_FALSE (open.screen->isVisible());
    EXPECT_FALSE (root.infobar->isVisible());
    // The splash stands directly behind the panel.
    EXPECT_EQ (root.getIndexOfChildComponent (open.splash) + 1, root.getIndexOfChildComponent (static_cast<juce::Component*> (root.adComponent.get())));

    // Closing clears the processor's flag immediately; the screen returns on a later tick.
    root.adComponent->onAdClosed();
    EXPECT_FALSE (open.processor.adVisible.load());
    ASSERT_TRUE (open.waitForScreen());
    EXPECT_FALSE (root.adComponent->isVisible());
    EXPECT_FALSE (open.splash->isVisible());
    EXPECT_TRUE (root.infobar->isVisible());
}

TEST_F (EditorWindowTest, NextEditorStartsWithoutTheOldStatusTextUndoHistoryOrAdPanel)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (open.waitForScreen());

    // This state lives in the first editor, which close destroys. The editor built next from the
    // same processor must start without it.
    open.editor->statusText = "Rate: 4.4 kHz";
    open.editor->pluginInterface->adComponent->onAdReady();
    open.close();

    // Rebuilt directly rather than through OpenEditor, so the screen, knob and splash pointers
    // stay null after close; the wait below therefore reaches the screen through the root.
    open.editor.reset (dynamic_cast<PluginProcessorEditor*> (open.processor.createEditorIfNeeded()));
    ASSERT_NE (open.editor, nullptr);
    EXPECT_TRUE (open.editor->statusText.isEmpty());
    EXPECT_FALSE (open.editor->undoManager.canUndo());
    EXPECT_FALSE (open.processor.adVisible.load());
    ASSERT_TRUE (pumpUntil ([&] { return open.editor->pluginInterface->screen->isVisible(); }));
}

TEST_F (EditorWindowTest, PresetFoldersAndTheBuiltInPresetExistOnceTheEditorIsOpen)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    ASSERT_NE (open.editor->presetManager, nullptr);

    const auto& presets = *open.editor->presetManager;
    // The user folder must lie under the temporary home that TemporaryHomeTest provides, so
    // running the test creates no presets outside it.
    EXPECT_EQ (presets.userFolder.getFileName(), "User Presets");
    EXPECT_EQ (presets.defaultFolder.getFileName(), "Default Presets");
    EXPECT_TRUE (presets.userFolder.isDirectory());
    EXPECT_TRUE (presets.defaultFolder.isDirectory());
    EXPECT_TRUE (presets.getPresetFile ("Default Preset", PresetManager::defaultKind).existsAsFile());
    EXPECT_TRUE (presets.userFolder.isAChildOf (home()));
}

TEST_F (EditorWindowTest, TheProcessorBuildsThisEditor)
{
    // A separate processor with no listener; createEditor's result is owned by the unique_ptr and
    // destroyed at the end of the test.
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (dynamic_cast<PluginProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}
