#include "editor/SvgButton.h"

#include <cmath>
#include <limits>

namespace
{
// Drawn at three times the button's size and scaled down, so that thin vector
// strokes keep their anti-aliasing at any UI scale.
constexpr int oversampling = 3;

juce::Rectangle<float> transformedBounds (const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
}
} // namespace

SvgButton::SvgButton (const juce::String& name,
                      const juce::String& buttonText,
                      const juce::Drawable& iconToCopy,
                      const juce::Font& textFont,
                      const juce::Colour& colourOfText,
                      float fontHeight,
                      float x,
                      float y,
                      float paddingToAdd,
                      std::function<void()> clickCallback)
    : juce::Button (name),
      icon (iconToCopy.createCopy()),
      font (textFont),
      text (buttonText),
      onButtonClicked (std::move (clickCallback)),
      textColour (colourOfText),
      padding (paddingToAdd)
{
    font.setHeight (fontHeight);

    const auto bounds = transformedBounds (*icon);
    setBounds ((int) x, (int) y, (int) (bounds.getWidth() + padding), (int) (bounds.getHeight() + padding));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SvgButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);

    if (onMouseEnter)
        onMouseEnter();
}

void SvgButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    if (onMouseExit)
        onMouseExit();
}

void SvgButton::clicked()
{
    juce::Component::SafePointer<SvgButton> self (this);

    if (onButtonClicked)
        onButtonClicked();

    // The click callback may have replaced a hover text (or deleted us); while
    // the pointer is still here, the hover text comes back at once.
    if (auto* button = self.getComponent())
        if (button->onMouseEnter && button->isMouseOver (true))
            button->onMouseEnter();
}

void SvgButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto* drawable = (shouldDrawButtonAsHighlighted && hoverDrawable != nullptr) ? hoverDrawable.get()
                                                                                      : icon.get();
    if (drawable != nullptr)
    {
        if (renderAsImage)
            drawThroughImage (g, *drawable);
        else
            drawable->draw (g, 1.0f, getTransform());
    }

    if (text.isNotEmpty())
    {
        g.setColour (textColour.withAlpha ((juce::uint8) 0xFF));
        g.setFont (font);
        g.drawText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
    }
}

void SvgButton::drawThroughImage (juce::Graphics& g, const juce::Drawable& drawable) const
{
    const auto imageWidth = oversampling * getWidth();
    const auto imageHeight = oversampling * getHeight();

    // A button without area has nothing to show, and JUCE cannot make an
    // image without pixels.
    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    // A drawable without extent on both axes has no scale that fits it.
    const auto bounds = transformedBounds (drawable);
    constexpr auto unbounded = std::numeric_limits<float>::infinity();
    const auto scaleX = bounds.getWidth() > 0.0f ? (float) imageWidth / bounds.getWidth() : unbounded;
    const auto scaleY = bounds.getHeight() > 0.0f ? (float) imageHeight / bounds.getHeight() : unbounded;
    const auto scale = juce::jmin (scaleX, scaleY);

    if (! std::isfinite (scale))
        return;

    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);

    {
        juce::Graphics imageGraphics (image);
        drawable.draw (imageGraphics, 1.0f,
                       juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()).scaled (scale));
    }

    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                          (float) getHeight() / (float) image.getHeight()));
}
