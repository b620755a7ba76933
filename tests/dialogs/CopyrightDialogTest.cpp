/*
 * Tests the licence viewer the editor shows when the processor's licence request is set. The
 * fixture opens an editor before each test and reaches the viewer through the dialogs section,
 * which holds it only while it is open. The tests check that the text matches the embedded
 * agreement and cannot be edited, that Ok clears the request and the next timer tick closes the
 * viewer, that a second Ok does nothing more, which keys act as Ok, and where the parts sit.
 */
#include "DialogTesting.h"

#include "editor/QLCopyrightDialog.h"
#include "editor/SvgButton.h"

#include <BinaryData.h>

using namespace dialog_testing;

namespace
{
class CopyrightDialogTest : public EditorDialogsTest
{
protected:
    void SetUp() override { openEditor(); }

    // Null whenever the section holds no viewer, which is how the tests see that it has closed.
    QLCopyrightDialog* heldViewer() const { return section().eulaDialog.get(); }

    QLCopyrightDialog& openDialog()
    {
        requestLicenceDialog();
        // Throws rather than asserting, because a gtest ASSERT cannot be used in a function that
        // returns a reference.
        if (! waitFor ([&] { return heldViewer() != nullptr && heldViewer()->isShowing(); }, "the licence viewer shows"))
            throw std::runtime_error ("the licence viewer did not open");
        return *heldViewer();
    }

    SvgButton& okButton() const { return findChildWithId<SvgButton> (*heldViewer(), "copyrightOkButton"); }

    static juce::String embeddedAgreement()
    {
        // The expected text, built from the same embedded bytes that the viewer should show.
        return juce::String::fromUTF8 (BinaryData::EULA_txt, BinaryData::EULA_txtSize);
    }
};
} // namespace

TEST_F (CopyrightDialogTest, TheViewerShowsTheEmbeddedAgreementReadOnly)
{
    auto& dialog = openDialog();
    auto& view = dialog.codeEditor;

    ASSERT_TRUE (embeddedAgreement().isNotEmpty());
    EXPECT_EQ (dialog.document.getAllContent(), embeddedAgreement());
    EXPECT_TRUE (view.isReadOnly());
    // A read-only view is expected to show no caret at all, so none may be found among its
    // children.
    EXPECT_EQ (findChildOfType<juce::CaretComponent> (view), nullptr);
    EXPECT_TRUE (view.isShowing());

    // Typing into the view changes nothing.
    clickOn (dialog, view);
    typeText (dialog, "typed");
    pressKey (dialog, juce::KeyPress (juce::KeyPress::backspaceKey));
    pressKey (dialog, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (dialog.document.getAllContent(), embeddedAgreement());

    // The text keeps its own line breaks: a line of the view is a line of the file.
    EXPECT_EQ (dialog.document.getNumLines(), juce::StringArray::fromLines (embeddedAgreement()).size());
}

TEST_F (CopyrightDialogTest, OkClearsTheRequestAndTheNextTickClosesTheViewer)
{
    auto& dialog = openDialog();

    clickOn (dialog, okButton());
    // Ok first clears the processor's flag; closing the viewer is left to the section's tick, so
    // the two are awaited one after the other.
    EXPECT_TRUE (waitFor ([&] { return ! processor.eulaDialogRequested.load(); }, "Ok clears the request"));
    EXPECT_TRUE (waitFor ([&] { return heldViewer() == nullptr; }, "the viewer closes"));
    EXPECT_EQ (countWindowsOnDesktop<QLCopyrightDialog>(), 0);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (CopyrightDialogTest, PressingOkTwiceBeforeTheNextTickOnlyClosesTheViewer)
{
    auto& dialog = openDialog();
    // Kept so the test can show that closing twice leaves the processor's state untouched.
    const auto counter = processor.stateChangeCounter.load();

    // Calling onClose directly, twice in a row, stands for two presses landing before the
    // section's timer runs.
    dialog.onClose();
    dialog.onClose();
    EXPECT_FALSE (processor.eulaDialogRequested.load());
    EXPECT_TRUE (waitFor ([&] { return heldViewer() == nullptr; }, "the viewer closes"));
    EXPECT_FALSE (processor.eulaDialogRequested.load());
    EXPECT_FALSE (processor.savePresetDialogRequested.load());
    EXPECT_EQ (processor.stateChangeCounter.load(), counter);
}

TEST_F (CopyrightDialogTest, OnlyPlainReturnActsAsOkAndEscapeLeavesTheViewerOpen)
{
    auto& dialog = openDialog();

    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0),
                             juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0) })
    {
        SCOPED_TRACE (key.getTextDescription());
        pressKey (dialog, key);
    }

    // Gives the section several ticks, so a close caused by any of the keys above would have
    // happened by now.
    letTicksPass (section());
    EXPECT_EQ (heldViewer(), &dialog);
    EXPECT_TRUE (processor.eulaDialogRequested.load());

    pressKey (dialog, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&] { return heldViewer() == nullptr; }, "plain Return closes the viewer"));
    EXPECT_FALSE (processor.eulaDialogRequested.load());
}

TEST_F (CopyrightDialogTest, ItsPartsSitWhereTheDesignPutsThem)
{
    auto& dialog = openDialog();
    const auto height = dialog.getHeight();

    EXPECT_EQ (dialog.getWidth(), 500);
    EXPECT_EQ (dialog.codeEditor.getBounds(), juce::Rectangle<int> (35, 90, 410, 150));
    // 144 + 211 = 355 leaves 145 units on the right of a 500-wide dialog, so the button sits
    // centred; its 26-unit height ends 15 units above the bottom.
    EXPECT_EQ (okButton().getBounds(), juce::Rectangle<int> (144, height - 41, 211, 26));
    EXPECT_EQ (okButton().text, "Ok");
    // The text view ends above the button.
    EXPECT_LT (dialog.codeEditor.getBottom(), okButton().getY());
}
