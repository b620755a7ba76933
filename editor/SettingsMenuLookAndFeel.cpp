/*
 * Sets only the popup menu's colours: background, text, header text, and the highlighted
 * background and text. All other drawing stays LookAndFeel_V4's.
 */
#include "editor/SettingsMenuLookAndFeel.h"

SettingsMenuLookAndFeel::SettingsMenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour::fromString ("FF292A2D"));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFFFFFFFu));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF555555u));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour::fromString ("FF4B4C4F"));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFFFFFFFu));
}
