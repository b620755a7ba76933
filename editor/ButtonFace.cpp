/*
 * Builds a button face as a composite: one filled, rounded rectangle and, only when a border is
 * asked for, a stroked one on top of it. Both share the 26-unit height and 2-unit corners. The
 * composite's content area and bounds are set to the whole face, so its size reads width by 26.
 */
#include "editor/ButtonFace.h"

namespace
{
constexpr float faceHeight = 26.0f;
constexpr float cornerSize = 2.0f;
} // namespace

std::unique_ptr<juce::Drawable> createButtonFaceDrawable (juce::Colour fillColour,
                                                          juce::Colour borderColour,
                                                          float width,
                                                          float borderThickness)
{
    auto face = std::make_unique<juce::DrawableComposite>();
    const juce::Colour transparent { 0x00000000u };

    auto fill = std::make_unique<juce::DrawableRectangle>();
    // The three points are the top-left, top-right and bottom-left corners, which here give an
    // upright rectangle.
    fill->setRectangle (juce::Parallelogram<float> ({ 0.0f, 0.0f }, { width, 0.0f }, { 0.0f, faceHeight }));
    fill->setCornerSize ({ cornerSize, cornerSize });
    fill->setFill (fillColour);
    fill->setStrokeFill (transparent);
    fill->setStrokeThickness (0.0f);
    face->addAndMakeVisible (fill.release());

    if (borderThickness > 0.0f)
    {
        // The stroke straddles its outline, so the outline is inset by half the
        // thickness: the border then lies wholly inside the fill's edge.
        const auto half = borderThickness / 2.0f;
        auto border = std::make_unique<juce::DrawableRectangle>();
        border->setRectangle (juce::Parallelogram<float> ({ half, half },
                                                          { width - half, half },
                                                          { half, faceHeight - half }));
        // The corner shrinks by the same half so the border's outer edge follows the fill's
        // corner. With thickness 1, the outline is inset 0.5 and rounded by 1.5, so its outer edge
        // is rounded by 2.
        border->setCornerSize ({ cornerSize - half, cornerSize - half });
        border->setFill (transparent);
        border->setStrokeFill (borderColour);
        border->setStrokeThickness (borderThickness);
        face->addAndMakeVisible (border.release());
    }

    const juce::Rectangle<float> area { 0.0f, 0.0f, width, faceHeight };
    face->setContentArea (area);
    face->setBoundingBox (area);
    return face;
}
