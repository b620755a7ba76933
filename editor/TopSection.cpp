/*
 * Draws the plugin logo, centred across the section's width and within the strip height, and lets
 * every mouse click pass through to the components below.
 */
#include "editor/TopSection.h"

#include <BinaryData.h>

#include <cmath>

TopSection::TopSection()
    : logo (juce::Drawable::createFromImageData (BinaryData::plugin_logo_svg,
                                                 (size_t) BinaryData::plugin_logo_svgSize))
{
    // The first false stops this component from taking clicks and the second stops its children,
    // so the logo never blocks the controls under it.
    setInterceptsMouseClicks (false, false);
}

TopSection::~TopSection() = default;

juce::Point<float> TopSection::logoOrigin (juce::Rectangle<float> logoBounds, int sectionWidth)
{
    // std::round takes halves away from zero, so a 65-unit logo lands on 339, not 338.
    const auto x = std::round (((float) sectionWidth - logoBounds.getWidth()) * 0.5f - logoBounds.getX());
    // Vertical centring uses the strip height, not the component's height.
    const auto y = std::round (((float) stripHeight - logoBounds.getHeight()) * 0.5f - logoBounds.getY());
    return { x, y };
}

void TopSection::paint (juce::Graphics& g)
{
    // The logo is null when the embedded drawing could not be parsed, and then nothing is drawn.
    if (logo == nullptr)
        return;

    const auto bounds = logo->getDrawableBounds().transformedBy (logo->getTransform());
    const auto origin = logoOrigin (bounds, getWidth());
    logo->draw (g, 1.0f, juce::AffineTransform::translation (origin.x, origin.y));
}
