/*
 * Test helpers that paint a component into an offscreen ARGB image and then inspect its pixels.
 * render produces the image, colourNear compares one colour, and countPixels and anyPainted scan a
 * rectangle of the image. colourNear and countPixels share one per-channel comparison, and both
 * scans clip the rectangle to the image first.
 */
#include "ImageProbes.h"

#include <cstdlib>

namespace image_probes
{
juce::Image render (juce::Component& component, float scale)
{
    // The size is the component's size times the scale, rounded, but never below 1 x 1. For
    // example, 742 wide at scale 1.5 gives 1113, and a zero-sized component still yields a
    // one-pixel image.
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true);
    juce::Graphics g (image);
    // The transform goes on before painting, so the component draws in its own units while landing
    // on scaled pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

namespace
{
// True only when each of the four channels differs by no more than the tolerance. With tolerance
// 2, alpha 128 against 126 passes and against 125 fails.
bool channelsNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}
} // namespace

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelsNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                         << " is not " << expected.toDisplayString (true);
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    // Clipping first keeps getPixelAt inside the image. An area wholly outside the image clips to
    // an empty rectangle and gives a count of zero.
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (channelsNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
{
    // The same clipping applies here, so an empty or outside area returns false without reading a
    // pixel.
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;

    return false;
}
} // namespace image_probes
