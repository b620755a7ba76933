/*
 * Wraps a VontaSlider in a component that draws a caption line and a value line beneath the dial.
 * The constructor forwards the slider's callbacks to this component's own hooks, repainting on
 * value changes so the value line stays current. It also repaints on hover, when it flips the
 * look-and-feel's hovered flag. The dial gets everything above a text band whose height scales
 * with the width.
 */
#include "editor/VontaRotaryKnob.h"

#include "core/Constants.h"

namespace
{
// The knob is designed 72 units wide; the text band and the type scale with it.
constexpr double designWidth = 72.0;
} // namespace

VontaRotaryKnob::VontaRotaryKnob (const juce::String& caption, const juce::Font& captionFont)
    : slider (std::make_unique<VontaSlider>()),
      labelText (caption),
      font (captionFont)
{
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, constants::knobTrackColour);
    slider->setColour (juce::Slider::rotarySliderFillColourId, constants::knobValueColour);
    slider->setLookAndFeel (&lookAndFeel);

    slider->onValueChange = [this]
    {
        repaint();

        if (onValueChange)
            onValueChange (slider->getValue());
    };
    slider->onDragStart = [this]
    {
        if (onDragStart)
            onDragStart();
    };
    slider->onDragEnd = [this]
    {
        if (onDragEnd)
            onDragEnd();
    };

    slider->onMouseEnter = [this]
    {
        lookAndFeel.hovered = true;
        repaint();

        if (onMouseEnter)
            onMouseEnter();
    };
    slider->onMouseExit = [this]
    {
        lookAndFeel.hovered = false;
        repaint();

        if (onMouseExit)
            onMouseExit();
    };

    addAndMakeVisible (*slider);
}

VontaRotaryKnob::~VontaRotaryKnob()
{
    // The slider points at this component's own lookAndFeel member, so it is detached before that
    // member is destroyed.
    slider->setLookAndFeel (nullptr);
}

int VontaRotaryKnob::textBandHeight() const
{
    // 30 of the 72 design units, so at width 144 the band is 60 high.
    return juce::roundToInt (getWidth() * 30.0 / designWidth);
}

void VontaRotaryKnob::resized()
{
    slider->setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - textBandHeight()));
}

void VontaRotaryKnob::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto s = width / designWidth;
    // The band starts where the slider ends. It is clamped at zero when the knob is shorter than
    // the band.
    const auto top = juce::jmax (0, getHeight() - textBandHeight());
    const auto lineHeight = juce::roundToInt (14.0 * s);

    g.setFont (font.withHeight ((float) (13.0 * s)));

    g.setColour (constants::knobCaptionColour);
    g.drawText (labelText, 0, top, width, lineHeight, juce::Justification::centred, true);

    const auto value = slider->getValue();
    // Without a formatter, the value is shown with two decimals.
    const auto valueText = textFromValue ? textFromValue (value) : juce::String (value, 2);
    g.setColour (constants::knobValueColour);
    g.drawText (valueText, 0, top + lineHeight, width, lineHeight, juce::Justification::centred, true);
}
