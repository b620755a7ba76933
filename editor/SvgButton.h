#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The push button of the whole interface: a copy of a vector drawable (another
// one while highlighted) with an optional line of text over it. It takes its
// size from the icon and reports clicks and hovering through callbacks.
class SvgButton : public juce::Button
{
public:
    SvgButton (const juce::String& name,
               const juce::String& text,
               const juce::Drawable& icon,
               const juce::Font& font,
               const juce::Colour& textColour,
               float fontHeight,
               float x,
               float y,
               float padding,
               std::function<void()> onButtonClicked);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    using juce::Button::clicked;
    void clicked() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> icon;
    std::unique_ptr<juce::Drawable> hoverDrawable;
    juce::Font font;
    juce::String text;
    std::function<void()> onButtonClicked;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    juce::Colour textColour;
    bool renderAsImage = true;
    float padding = 0.0f;

private:
    void drawThroughImage (juce::Graphics& g, const juce::Drawable& drawable) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton)
};
