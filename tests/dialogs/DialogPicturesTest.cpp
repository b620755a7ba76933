/*
 * Opens the save-preset dialog and the licence viewer over a live editor, renders each one and
 * writes it as a PNG for people to look at, after checking its outline and a few colours. The
 * save-preset dialog gets a typed name and is rendered at scales 1 and 1.5, which also checks that
 * the picture grows with the scale.
 */
#include "DialogTesting.h"

#include "editor/DialogTextInput.h"
#include "editor/QLCopyrightDialog.h"
#include "editor/QLSavePresetDialog.h"

#include "../editor/ImageProbes.h"

using namespace dialog_testing;

namespace
{
// Renders each dialog as it shows over the editor, for people to look at.
class DialogPicturesTest : public EditorDialogsTest
{
protected:
    void SetUp() override { openEditor(); }

    // Waits until the section's member holds a dialog that is showing; it throws, since a
    // reference-returning function cannot use ASSERT.
    template <typename Dialog>
    Dialog& waitForDialog (std::unique_ptr<Dialog>& member)
    {
        if (! waitFor ([&] { return member != nullptr && member->isShowing(); }, "the dialog shows"))
            throw std::runtime_error ("the dialog did not open");
        return *member;
    }

    static void expectDialogShape (const juce::Image& image, float scale)
    {
        const auto right = image.getWidth() - 1;
        const auto bottom = image.getHeight() - 1;

        // At scale 1.5 the picture must be 750 pixels wide; the two transparent corners and the
        // white pixel near the top middle hold at any scale.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (500 * scale));
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (right, bottom).getAlpha(), 0);
        EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (right / 2, 1), juce::Colours::white));
    }
};
} // namespace

TEST_F (DialogPicturesTest, SavePresetDialog)
{
    requestSavePresetDialog();
    auto& dialog = waitForDialog (section().savePresetDialog);

    auto& input = findChildWithId<DialogTextInput> (dialog, "savePresetNameInput");
    clickOn (dialog, input);
    ASSERT_TRUE (waitFor ([&] { return input.isBeingEdited(); }, "the name box edits"));
    typeText (dialog, "Warm Tape");
    // A click in the corner ends the editing, so the name box is drawn as committed text.
    clickAt (dialog, { 10, 10 });
    ASSERT_EQ (input.getText(), "Warm Tape");

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto image = image_probes::render (dialog, scale);
        expectDialogShape (image, scale);

        // The Save face is black, the Cancel face white inside a black frame.
        const auto buttonY = juce::roundToInt ((float) (dialog.getHeight() - 41 + 3) * scale);
        EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (juce::roundToInt (260 * scale), buttonY), juce::Colours::black));
        // Save is sampled at x 260 and Cancel at x 40, both scaled.
        EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (juce::roundToInt (40 * scale), buttonY), juce::Colours::white));

        // The 1.5 picture gets its own name so it does not overwrite the scale-1 one.
        writePicture (image, scale > 1.0f ? "save-preset-dialog-1.5x" : "save-preset-dialog");
    }
}

TEST_F (DialogPicturesTest, LicenceAgreementViewer)
{
    requestLicenceDialog();
    auto& dialog = waitForDialog (section().eulaDialog);

    const auto image = image_probes::render (dialog);
    expectDialogShape (image, 1.0f);
    // Text is drawn inside the view.
    EXPECT_GT (image_probes::countPixels (image, { 40, 95, 380, 140 }, juce::Colours::black, 120), 100);

    writePicture (image, "licence-agreement-dialog");
}
