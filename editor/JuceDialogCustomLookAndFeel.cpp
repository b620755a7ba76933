#include "editor/JuceDialogCustomLookAndFeel.h"

#include "editor/ButtonFace.h"

namespace
{
constexpr float titleHeight = 20.0f;
constexpr float messageHeight = 16.0f;
constexpr float boxCornerSize = 3.0f;
constexpr float outlineThickness = 2.0f;
// The title sits this far below the top of the box.
constexpr int textTop = 30;
constexpr int textBottomMargin = 20;

// Sizes are plain heights in the default typeface: the dialogs must look the
// same whatever alert fonts the system would pick.
juce::Font defaultFontOfHeight (float height)
{
    return juce::Font (height);
}
} // namespace

JuceDialogCustomLookAndFeel::JuceDialogCustomLookAndFeel()
    : titleFont (defaultFontOfHeight (14.0f)),
      messageFont (defaultFontOfHeight (14.0f))
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFFFFFFFFu));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xFF000000u));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xFFFFFFFFu));
}

void JuceDialogCustomLookAndFeel::drawAlertBox (juce::Graphics& g,
                                                juce::AlertWindow& alert,
                                                const juce::Rectangle<int>&,
                                                juce::TextLayout& textLayout)
{
    const auto width = juce::jmax (0, alert.getWidth() - 2);
    const auto height = juce::jmax (0, alert.getHeight() - 2);
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) width, (float) height);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (box, boxCornerSize);

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (box, boxCornerSize, outlineThickness);

    // The text area ends above where the alert window's own buttons would sit;
    // the dialogs place their buttons there themselves.
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const auto textHeight = height - getAlertWindowButtonHeight() - textBottomMargin;
    textLayout.draw (g, juce::Rectangle<int> (1, textTop, width, textHeight).toFloat());
}

juce::Font JuceDialogCustomLookAndFeel::getAlertWindowTitleFont()
{
    return titleFont.withHeight (titleHeight);
}

juce::Font JuceDialogCustomLookAndFeel::getAlertWindowMessageFont()
{
    return messageFont.withHeight (messageHeight);
}

std::unique_ptr<juce::Drawable> createOutlinedButtonHoverDrawable()
{
    return createButtonFaceDrawable (juce::Colour (0xFFD4D4D4u), juce::Colour (0xFF000000u), 211.0f, 1.0f);
}
