/*
 * Paints a white ground with the backdrop drawable over it, through an image rendered at the
 * device's physical pixel scale and drawn back scaled down by that scale. paint rebuilds the image
 * when the scale moves by 0.001 or more or the pixel size differs. visibilityChanged drops the
 * image when the component hides, so the next paint after showing again rebuilds it.
 */
#include "editor/SplashComponent.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour groundColour { 0xFFFFFFFFu };
} // namespace

SplashComponent::SplashComponent()
    : backdrop (juce::Drawable::createFromImageData (BinaryData::splash_vonta_bg_svg,
                                                     (size_t) BinaryData::splash_vonta_bg_svgSize))
{
}

SplashComponent::~SplashComponent() = default;

void SplashComponent::visibilityChanged()
{
    // The cache is large at high pixel densities; it is only worth keeping
    // while the layer can be seen.
    if (! isVisible())
    {
        cachedImage = {};
        cachedScale = 0.0f;
    }
}

void SplashComponent::rebuildCache (float scale, int pixelWidth, int pixelHeight)
{
    cachedScale = scale;
    // The image is not cleared on creation because fillAll covers every pixel.
    cachedImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false);

    juce::Graphics cacheGraphics (cachedImage);
    // Drawing in logical units through this scale lands the backdrop on physical pixels.
    cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
    cacheGraphics.fillAll (groundColour);

    if (backdrop != nullptr)
        backdrop->draw (cacheGraphics, 1.0f,
                        juce::AffineTransform::translation (backdropOffset.x, backdropOffset.y));
}

void SplashComponent::paint (juce::Graphics& g)
{
    // At scale 2, a 400 by 300 component needs an 800 by 600 image.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) getWidth() * scale);
    const auto pixelHeight = juce::roundToInt ((float) getHeight() * scale);

    if (pixelWidth >= 1 && pixelHeight >= 1)
    {
        // The 0.001 tolerance keeps float noise in the reported scale from forcing a rebuild on
        // every paint.
        if (std::abs (scale - cachedScale) >= 0.001f
            || ! cachedImage.isValid()
            || cachedImage.getWidth() != pixelWidth
            || cachedImage.getHeight() != pixelHeight)
        {
            rebuildCache (scale, pixelWidth, pixelHeight);
        }
    }

    if (cachedImage.isValid())
    {
        if (! g.isClipEmpty())
            g.drawImageTransformed (cachedImage, juce::AffineTransform::scale (1.0f / cachedScale));
    }
    else
    {
        // Without an image, the plain ground is painted.
        g.fillAll (groundColour);
    }
}

void SplashComponent::resized() {}
