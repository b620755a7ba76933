/*
 * Renders the save-preset dialog with only its own look and checks the pixels: a white box with
 * transparent rounded corners, dark title ink centred below a blank top strip, a spacer that
 * paints nothing, and the outlined button's hover face at 211 by 26 with a light grey middle
 * inside a black frame.
 */
#include "DialogTesting.h"

#include "editor/ButtonFace.h"
#include "editor/JuceDialogCustomLookAndFeel.h"
#include "editor/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"
#include "editor/QLSavePresetDialog.h"

#include "../editor/ImageProbes.h"

using namespace dialog_testing;

namespace
{
// Colours given as full ARGB so that opacity is part of each comparison.
const juce::Colour white (0xFFFFFFFFu);
const juce::Colour black (0xFF000000u);

// A dialog with only its look, at a known size: what the alert box itself draws.
struct BareDialog
{
    BareDialog()
    {
        dialog.setOpaque (false);
        dialog.setLookAndFeel (&dialog.lookAndFeel);
        // A fixed 500-unit width is what the pixel coordinates below assume.
        dialog.setSize (500, 240);
    }

    QLSavePresetDialog dialog { "Save Preset", "Specify the name of the preset.", nullptr };
};
} // namespace

TEST (DialogLooksTest, TheBoxIsWhiteToTheEdgeWithOnlyItsRoundedCornersLeftUndrawn)
{
    BareDialog bare;
    ASSERT_EQ (bare.dialog.getWidth(), 500);
    const auto height = bare.dialog.getHeight();
    const auto image = image_probes::render (bare.dialog);

    // Each corner pixel of the bounds must stay fully transparent, because the rounded box leaves
    // it unpainted.
    for (const auto& corner : { juce::Point<int> (0, 0), { 499, 0 }, { 0, height - 1 }, { 499, height - 1 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    for (const auto& edge : { juce::Point<int> (250, 0), { 0, height / 2 }, { 499, height / 2 }, { 250, height - 1 },
                              { 3, 3 }, { 250, height - 10 } })
        EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (edge.x, edge.y), white)) << edge.toString();

    // Everything but a few corner pixels is covered.
    const auto uncovered = 500 * height - image_probes::countPixels (image, image.getBounds(), white, 255 - 250);
    const auto inkOfText = image_probes::countPixels (image, { 0, 25, 500, 60 }, black, 200);
    EXPECT_GT (inkOfText, 50);
    // Once the dark text pixels are taken out, fewer than 816 pixels may remain that are neither
    // near white nor text ink.
    EXPECT_LT (uncovered - inkOfText, 16 + 800);
}

TEST (DialogLooksTest, TitleAndMessageAreBlackAndCentredBelowTheTop)
{
    BareDialog bare;
    const auto image = image_probes::render (bare.dialog);

    // Nothing in the top 30 units but the box, then the title, centred.
    EXPECT_EQ (image_probes::countPixels (image, { 5, 2, 490, 27 }, white), 490 * 27);

    // Starts with left past the right edge and right at zero, so any dark pixel narrows them; if
    // none is found, the ASSERT below fails.
    int left = 500, right = 0;
    for (int y = 30; y < 100; ++y)
        for (int x = 0; x < 500; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_LT (left, right);
    // The midpoint of the dark columns must lie within 3 of 250; for example, left 200 and right
    // 302 give 251.
    EXPECT_NEAR ((left + right) / 2, 250, 3);
}

TEST (DialogLooksTest, TheSpacerOnlyTakesRoom)
{
    JuceDialogCustomLookAndFeelWhiteSpacerComponent spacer;
    spacer.setSize (5, 5);
    EXPECT_FALSE (spacer.isOpaque());
    EXPECT_FALSE (image_probes::anyPainted (image_probes::render (spacer), { 0, 0, 5, 5 }));
}

TEST (DialogLooksTest, TheOutlinedHoverFaceIsLightGreyInABlackFrame)
{
    // The face is expected to measure 211 by 26 from the origin, the same size as the dialog
    // buttons.
    const auto face = createOutlinedButtonHoverDrawable();
    ASSERT_NE (face, nullptr);
    const auto bounds = face->getDrawableBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (bounds.getWidth(), 211.0f, 1.0e-4f);
    EXPECT_NEAR (bounds.getHeight(), 26.0f, 1.0e-4f);

    juce::Image image (juce::Image::ARGB, 211, 26, true);
    {
        juce::Graphics g (image);
        face->draw (g, 1.0f);
    }

    // Sampled at the middle of the face for its fill, then at the top edge and at the left edge
    // for the frame.
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (105, 13), juce::Colour (0xFFD4D4D4u)));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (105, 0), black, 10));
    EXPECT_TRUE (image_probes::colourNear (image.getPixelAt (0, 13), black, 10));
}
