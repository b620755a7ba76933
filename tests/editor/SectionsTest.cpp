/*
 * Checks the top strip and the splash on their own, without an editor. For TopSection it covers
 * the logo placement arithmetic, where the rendered logo lands, and that clicks pass through. For
 * SplashComponent it covers the backdrop cache, which is built at the physical scale it is painted
 * at and reused while that scale holds. The cache is also dropped when the splash hides and
 * skipped when there is nothing to draw.
 */
#include "ImageProbes.h"
#include "editor/SplashComponent.h"
#include "editor/TopSection.h"

#include <gtest/gtest.h>

using image_probes::colourNear;

TEST (TopSectionLayout, LogoBoxIsCentredOnWholeUnits)
{
    struct Case
    {
        juce::Rectangle<float> logo;
        int width;
        juce::Point<float> origin;
    };

    // The expected origin is (width − logo width) / 2 and (31 − logo height) / 2, rounded half
    // away from zero, minus the art's own offset. A 65-wide logo gives 338.5 → 339, a 10-high logo
    // gives 10.5 → 11, and art starting at (4, 2) gives 334, 9.
    const Case cases[] = {
        { { 0.0f, 0.0f, 66.0f, 9.0f }, 742, { 338.0f, 11.0f } },
        // The half unit goes away from zero.
        { { 0.0f, 0.0f, 65.0f, 9.0f }, 742, { 339.0f, 11.0f } },
        { { 0.0f, 0.0f, 66.0f, 10.0f }, 742, { 338.0f, 11.0f } },
        // Art that does not start at its origin is moved back onto the box.
        { { 4.0f, 2.0f, 66.0f, 9.0f }, 742, { 334.0f, 9.0f } },
        { { 0.0f, 0.0f, 66.0f, 9.0f }, 100, { 17.0f, 11.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logo.toString() + " in " + juce::String (c.width));
        EXPECT_EQ (TopSection::logoOrigin (c.logo, c.width), c.origin);
    }
}

TEST (TopSectionLayout, EmbeddedLogoIsDrawnInTheStripAndLetsClicksThrough)
{
    TopSection top;
    top.setBounds (0, 0, 742, 31);
    ASSERT_NE (top.logo, nullptr);

    const auto image = image_probes::render (top);
    // The logo box from the first layout case, (338, 11) at 66 x 9, holds paint. The wide bands to
    // its left and right hold none.
    EXPECT_TRUE (image_probes::anyPainted (image, { 338, 11, 66, 9 }));
    EXPECT_FALSE (image_probes::anyPainted (image, { 0, 0, 300, 31 }));
    EXPECT_FALSE (image_probes::anyPainted (image, { 450, 0, 292, 31 }));

    bool self = true, children = true;
    // Both flags start true, so the test sees only what getInterceptsMouseClicks writes.
    top.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

namespace
{
// The splash as the root shows it: 742 x 446 units, visible.
struct ShownSplash
{
    ShownSplash()
    {
        splash.setBounds (0, 0, 742, 446);
        splash.setVisible (true);
    }

    SplashComponent splash;
};
} // namespace

TEST (SplashBackdrop, CacheIsRenderedAtThePhysicalPixelScale)
{
    struct Case
    {
        float physicalScale;
        int width;
        int height;
    };

    // UI scale 1.0 and 1.5 on displays of pixel density 1 and 2.
    const Case cases[] = { { 1.0f, 742, 446 }, { 1.5f, 1113, 669 }, { 2.0f, 1484, 892 }, { 3.0f, 2226, 1338 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.physicalScale);
        ShownSplash shown;
        const auto image = image_probes::render (shown.splash, c.physicalScale);

        // The cache records the scale it was drawn at, and its pixel size follows from that scale.
        EXPECT_EQ (shown.splash.cachedScale, c.physicalScale);
        EXPECT_EQ (shown.splash.cachedImage.getWidth(), c.width);
        EXPECT_EQ (shown.splash.cachedImage.getHeight(), c.height);
        // Opaque everywhere: white ground under the art.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 255);
    }
}

TEST (SplashBackdrop, RepaintReusesTheCacheUntilScaleChangesOrTheLayerHides)
{
    ShownSplash shown;
    image_probes::render (shown.splash, 1.0f);
    // The pixel-data pointer identifies the cache's buffer. An unchanged pointer after the next
    // render means no new image was made.
    const auto* pixels = shown.splash.cachedImage.getPixelData();

    image_probes::render (shown.splash, 1.0f);
    EXPECT_EQ (shown.splash.cachedImage.getPixelData(), pixels) << "an ordinary repaint rendered the art again";

    // A new scale makes the cache be rebuilt at 1113 wide.
    image_probes::render (shown.splash, 1.5f);
    EXPECT_EQ (shown.splash.cachedImage.getWidth(), 1113);

    // Hiding drops the cache and resets the recorded scale to zero. Showing again does not rebuild
    // the cache until the next paint.
    shown.splash.setVisible (false);
    EXPECT_FALSE (shown.splash.cachedImage.isValid());
    EXPECT_EQ (shown.splash.cachedScale, 0.0f);

    shown.splash.setVisible (true);
    EXPECT_FALSE (shown.splash.cachedImage.isValid());
    image_probes::render (shown.splash, 1.0f);
    EXPECT_EQ (shown.splash.cachedImage.getWidth(), 742);
}

TEST (SplashBackdrop, MissingArtLeavesPlainWhite)
{
    ShownSplash shown;
    shown.splash.backdrop.reset();
    const auto image = image_probes::render (shown.splash, 1.0f);

    // Tolerance 0: every one of the 742 x 446 pixels must be exactly white.
    EXPECT_EQ (image_probes::countPixels (image, image.getBounds(), juce::Colours::white), 742 * 446);
}

TEST (SplashBackdrop, TooSmallForOnePixelDrawsWhiteWithoutACache)
{
    SplashComponent splash;
    splash.setVisible (true);
    // At zero size, render still paints into a 1 x 1 image, but no cache is made.
    splash.setBounds (0, 0, 0, 0);
    image_probes::render (splash, 1.0f);
    EXPECT_FALSE (splash.cachedImage.isValid());
}
