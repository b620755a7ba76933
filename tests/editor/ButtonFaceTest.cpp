/*
 * Checks what createButtonFaceDrawable returns for a fill colour, border colour, width and border
 * thickness. The face must keep its width and a height of 26 with no scaling, whatever the border.
 * It must paint its border inside the fill's edge and round its corners. Two faces built alike
 * must be separate objects that draw the same pixels. The paint helper renders a face at scale 1
 * so pixel probes can check colours.
 */
#include "ImageProbes.h"
#include "editor/ButtonFace.h"

#include <gtest/gtest.h>

using image_probes::colourNear;

namespace
{
const juce::Colour fillColour { 0xFF204060u };
const juce::Colour borderColour { 0xFFE0C080u };

// The image is created cleared, so any pixel the face does not cover stays fully transparent; the
// corner alpha check below depends on that.
juce::Image paint (const juce::Drawable& face, int width)
{
    juce::Image image (juce::Image::ARGB, width, 26, true);
    juce::Graphics g (image);
    face.draw (g, 1.0f);
    return image;
}
} // namespace

TEST (ButtonFace, HasItsWidthAndTwentySixUnitsWhateverTheBorder)
{
    struct Case
    {
        float width;
        float thickness;
        int children;
    };

    // Any thickness of zero or below gives only the fill child, and any positive thickness adds a
    // second child for the border: 211 by 0 gives 1, 211 by 1 gives 2, 127 by -1 gives 1 and 60.5
    // by 3 gives 2.
    const Case cases[] = {
        { 211.0f, 0.0f, 1 }, { 211.0f, 1.0f, 2 }, { 127.0f, 1.0f, 2 },
        { 127.0f, -1.0f, 1 }, { 60.5f, 3.0f, 2 },
    };

    constexpr float tolerance = 1.0e-4f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide, border " + juce::String (c.thickness));
        const auto face = createButtonFaceDrawable (fillColour, borderColour, c.width, c.thickness);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getNumChildComponents(), c.children);

        // Unscaled: the far corner stays where it is (up to float rounding).
        const auto corner = juce::Point<float> (c.width, 26.0f).transformedBy (face->getTransform());
        EXPECT_NEAR (corner.x, c.width, tolerance);
        EXPECT_NEAR (corner.y, 26.0f, tolerance);

        // Even the 3-unit border must not widen the bounds past 0 to width and 0 to 26, so the
        // border has to be drawn within the fill's outline rather than straddling it.
        const auto bounds = face->getDrawableBounds();
        EXPECT_NEAR (bounds.getX(), 0.0f, tolerance);
        EXPECT_NEAR (bounds.getY(), 0.0f, tolerance);
        EXPECT_NEAR (bounds.getWidth(), c.width, tolerance);
        EXPECT_NEAR (bounds.getHeight(), 26.0f, tolerance);
    }
}

TEST (ButtonFace, BorderLiesInsideTheFillsEdge)
{
    const auto face = createButtonFaceDrawable (fillColour, borderColour, 127.0f, 1.0f);
    const auto image = paint (*face, 127);

    // One-unit border on every side, fill within, rounded corners.
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 13), borderColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (126, 13), borderColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (63, 0), borderColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (63, 25), borderColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (1, 13), fillColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (63, 13), fillColour));
    // The rounded corner leaves the top-left pixel at least partly uncovered, so its alpha stays
    // below full.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0xFF);

    const auto plain = paint (*createButtonFaceDrawable (fillColour, borderColour, 127.0f, 0.0f), 127);
    EXPECT_TRUE (colourNear (plain.getPixelAt (0, 13), fillColour));
    // With zero thickness, no pixel anywhere in the image may match the border colour within the
    // given tolerance.
    EXPECT_EQ (image_probes::countPixels (plain, plain.getBounds(), borderColour, 8), 0);
}

TEST (ButtonFace, FacesMadeAlikeAreIndependentAndDrawAlike)
{
    const auto first = createButtonFaceDrawable (fillColour, borderColour, 211.0f, 1.0f);
    const auto second = createButtonFaceDrawable (fillColour, borderColour, 211.0f, 1.0f);
    // Distinct pointers show each call builds a new drawable rather than handing back a shared
    // one.
    ASSERT_NE (first.get(), second.get());

    const auto firstImage = paint (*first, 211);
    const auto before = paint (*second, 211);

    // Pixel-exact equality, and the ASSERT stops at the first differing pixel and reports its
    // position.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 211; ++x)
            ASSERT_EQ (firstImage.getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;

    // Changing one leaves the other as it was.
    first->setTransform (juce::AffineTransform::scale (0.5f));
    // At half scale the first face would end near x 105, so if the two shared a transform, the
    // second face's pixel at x 200 would no longer be painted as before.
    const auto after = paint (*second, 211);
    EXPECT_EQ (after.getPixelAt (200, 13), before.getPixelAt (200, 13));
}
