/*
 * Tests how the editor's dialogs section turns the processor's request flags into open dialogs. A
 * test sets a flag with requestSavePresetDialog or requestLicenceDialog, or clears it on the
 * processor directly, then waits for the section's ticks to open or drop the dialog it holds. Each
 * open dialog is checked by expectOpenOverEditor: on the desktop, visible, always on top, modal,
 * 500 pixels wide and centred on the editor. The tests also cover two dialogs stacked, a
 * state-counter change that must leave them alone, reopening in a new editor, the UI scale a
 * dialog keeps, and a section placed outside any editor.
 */
#include "DialogTesting.h"

#include "editor/QLCopyrightDialog.h"
#include "editor/QLSavePresetDialog.h"

using namespace dialog_testing;

namespace
{
class DialogsSectionTest : public EditorDialogsTest
{
protected:
    // Null while the section holds no save-preset dialog, which is what every wait for opening or
    // closing below looks at.
    QLSavePresetDialog* saveDialog() const { return section().savePresetDialog.get(); }
    QLCopyrightDialog* licenceDialog() const { return section().eulaDialog.get(); }

    // isCurrentlyModal (false) counts the dialog as modal even when another modal component is in
    // front of it, so the check also holds for a viewer covered by the save dialog. Each axis of
    // the centre may differ by at most one pixel, which leaves room for integer rounding when the
    // two sizes differ by an odd amount.
    static void expectOpenOverEditor (juce::AlertWindow& dialog, juce::Component& editorComponent)
    {
        EXPECT_TRUE (dialog.isOnDesktop());
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_TRUE (dialog.isAlwaysOnTop());
        EXPECT_TRUE (dialog.isCurrentlyModal (false));
        EXPECT_EQ (dialog.getWidth(), 500);

        const auto offset = screenCentreOf (dialog) - screenCentreOf (editorComponent);
        EXPECT_LE (std::abs (offset.x), 1) << "dialog centre " << screenCentreOf (dialog).toString();
        EXPECT_LE (std::abs (offset.y), 1) << "editor centre " << screenCentreOf (editorComponent).toString();
    }
};
} // namespace

TEST_F (DialogsSectionTest, ARequestAlreadySetOpensItsDialogAtTheFirstTickOverTheEditor)
{
    // The flag is set before the editor exists, so the dialog can only come from the section's
    // first look at the flags after construction.
    requestSavePresetDialog();
    openEditor();

    // Not while the editor is being built: the section has not looked yet.
    EXPECT_EQ (saveDialog(), nullptr);

    ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr; }, "the save-preset dialog opens"));
    EXPECT_EQ (saveDialog()->getName(), "Save Preset");
    expectOpenOverEditor (*saveDialog(), editor());
    // Only the requested dialog opens, since the licence flag was never set.
    EXPECT_EQ (licenceDialog(), nullptr);
}

TEST_F (DialogsSectionTest, EachFlagOpensAndClosesOnlyItsOwnDialog)
{
    openEditor();

    requestLicenceDialog();
    ASSERT_TRUE (waitFor ([&] { return licenceDialog() != nullptr; }, "the licence viewer opens"));
    EXPECT_EQ (licenceDialog()->getName(), "Licence Agreement");
    expectOpenOverEditor (*licenceDialog(), editor());

    requestSavePresetDialog();
    ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr; }, "the save-preset dialog opens"));
    // Kept so the check below can show that closing the save dialog leaves this same viewer in
    // place rather than a new one.
    auto* viewer = licenceDialog();

    // The later one is in front and takes the input.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), saveDialog());

    // Clearing the flag is all it takes to close the dialog: the section drops it on a later tick,
    // which the wait covers.
    processor.savePresetDialogRequested.exchange (false);
    ASSERT_TRUE (waitFor ([&] { return saveDialog() == nullptr; }, "the save-preset dialog closes"));
    EXPECT_EQ (countWindowsOnDesktop<QLSavePresetDialog>(), 0);
    EXPECT_EQ (licenceDialog(), viewer);
    // The return of modal input to the viewer is awaited rather than checked at once.
    EXPECT_TRUE (waitFor ([&] { return juce::Component::getCurrentlyModalComponent() == viewer; },
                          "the viewer takes the input again"));

    processor.eulaDialogRequested.exchange (false);
    ASSERT_TRUE (waitFor ([&] { return licenceDialog() == nullptr; }, "the licence viewer closes"));
    EXPECT_EQ (countWindowsOnDesktop<QLCopyrightDialog>(), 0);
}

TEST_F (DialogsSectionTest, BothRequestsAtOnceOpenTheViewerFirstAndTheSaveDialogInFront)
{
    requestLicenceDialog();
    requestSavePresetDialog();
    openEditor();

    ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr && licenceDialog() != nullptr; }, "both dialogs open"));
    // Index 0 is the front-most modal component and index 1 the one beneath it, so the viewer
    // opened first and the save dialog was put over it.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), saveDialog());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (1), licenceDialog());
}

TEST_F (DialogsSectionTest, AStateChangeAloneOpensAndClosesNothing)
{
    openEditor();
    requestLicenceDialog();
    ASSERT_TRUE (waitFor ([&] { return licenceDialog() != nullptr; }, "the licence viewer opens"));
    auto* viewer = licenceDialog();

    // Raises the counter by five without touching either request flag.
    processor.stateChangeCounter.exchange (processor.stateChangeCounter.load() + 5);
    ASSERT_TRUE (waitFor ([&] { return section().lastStateCounter == processor.stateChangeCounter.load(); },
                          "the section sees the new counter"));
    // The extra ticks after the section has read the counter give it the chance to react, and the
    // checks below then show that it closed, reopened and replaced nothing.
    letTicksPass (section());

    EXPECT_EQ (licenceDialog(), viewer);
    EXPECT_EQ (saveDialog(), nullptr);
    EXPECT_TRUE (viewer->isCurrentlyModal (false));
}

TEST_F (DialogsSectionTest, ARequestStillSetWhenTheEditorClosesOpensAgainInTheNextEditor)
{
    openEditor();
    requestLicenceDialog();
    requestSavePresetDialog();
    ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr && licenceDialog() != nullptr; }, "both dialogs open"));

    // Closing the editor takes down both windows and every modal state, yet both request flags
    // stay set, as checked next.
    closeEditor();

    EXPECT_EQ (countWindowsOnDesktop<QLSavePresetDialog>(), 0);
    EXPECT_EQ (countWindowsOnDesktop<QLCopyrightDialog>(), 0);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (processor.savePresetDialogRequested.load());
    EXPECT_TRUE (processor.eulaDialogRequested.load());

    openEditor();
    ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr && licenceDialog() != nullptr; },
                          "both dialogs open again in the new editor"));
    // The new dialog is centred on the new editor, and exactly one window of each kind exists, so
    // nothing from the old editor was left behind.
    expectOpenOverEditor (*saveDialog(), editor());
    EXPECT_EQ (countWindowsOnDesktop<QLSavePresetDialog>(), 1);
    EXPECT_EQ (countWindowsOnDesktop<QLCopyrightDialog>(), 1);
}

TEST_F (DialogsSectionTest, ADialogIsDrawnAtTheUiScaleItOpenedWith)
{
    openEditor();

    struct Case
    {
        float scale;
        int peerWidth;
    };

    // The expected peer width is the dialog's 500 pixels times the scale: 500 × 1.0 = 500 and 500
    // × 1.5 = 750.
    for (const auto c : { Case { 1.0f, 500 }, Case { 1.5f, 750 } })
    {
        SCOPED_TRACE (c.scale);
        // What the settings menu does.
        editor().scalingManager.setScale (c.scale);
        editor().applyEffectiveScale();
        ASSERT_FLOAT_EQ (editor().scalingManager.currentScale, c.scale);

        requestSavePresetDialog();
        ASSERT_TRUE (waitFor ([&] { return saveDialog() != nullptr; }, "the save-preset dialog opens"));
        auto& dialog = *saveDialog();
        const auto global = juce::Desktop::getInstance().getGlobalScaleFactor();

        // The dialog's desktop scale is the desktop's global factor times the editor's scale at
        // the moment the dialog opened.
        EXPECT_FLOAT_EQ (dialog.getDesktopScaleFactor(), global * c.scale);
        ASSERT_NE (dialog.getPeer(), nullptr);
        EXPECT_EQ (dialog.getPeer()->getBounds().getWidth(), c.peerWidth);
        expectOpenOverEditor (dialog, editor());

        // A change of the editor's scale does not reach a dialog that is open.
        editor().scalingManager.setScale (c.scale > 1.0f ? 1.0f : 1.5f);
        editor().applyEffectiveScale();
        letTicksPass (section());
        EXPECT_FLOAT_EQ (dialog.getDesktopScaleFactor(), global * c.scale);
        EXPECT_EQ (dialog.getPeer()->getBounds().getWidth(), c.peerWidth);

        // Closes this dialog so that the next case opens a fresh one at its own scale.
        processor.savePresetDialogRequested.exchange (false);
        ASSERT_TRUE (waitFor ([&] { return saveDialog() == nullptr; }, "the save-preset dialog closes"));
    }
}

TEST_F (DialogsSectionTest, ASectionOutsideAnEditorStillOpensItsDialogs)
{
    openEditor();
    // Not inside any editor: nothing to centre on.
    DialogsSection loose (editor());

    // Only the desktop, visibility, modal and width checks of expectOpenOverEditor are made here;
    // always-on-top and centring are left out.
    requestLicenceDialog();
    ASSERT_TRUE (waitFor ([&] { return loose.eulaDialog != nullptr; }, "the loose section's viewer opens"));
    EXPECT_TRUE (loose.eulaDialog->isOnDesktop());
    EXPECT_TRUE (loose.eulaDialog->isVisible());
    EXPECT_TRUE (loose.eulaDialog->isCurrentlyModal (false));
    EXPECT_EQ (loose.eulaDialog->getWidth(), 500);
}
