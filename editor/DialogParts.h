#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the dialogs share beyond their look.
namespace dialog_parts
{
// Every dialog is this wide, whatever the alert window's own layout asks for.
constexpr int width = 500;
// Buttons sit this far above the dialog's bottom edge.
constexpr int buttonBottomMargin = 15;
constexpr float buttonFaceWidth = 211.0f;
constexpr float buttonFontHeight = 14.0f;

// A button's size as its face gives it, in whole units.
inline juce::Rectangle<int> faceSize (const juce::Drawable& face)
{
    const auto bounds = face.getDrawableBounds().transformedBy (face.getTransform());
    return { 0, 0, (int) bounds.getWidth(), (int) bounds.getHeight() };
}

// Plain Return is the dialogs' default action; Return with a modifier is not.
inline bool isPlainReturn (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown();
}

// A button that the user could not click is not clicked by Return either.
inline bool canBeClicked (const juce::Component* button)
{
    return button != nullptr && button->isVisible() && button->isEnabled();
}

// The light typeface of the dialog buttons, from the embedded font.
juce::Font makeButtonFont();
} // namespace dialog_parts
