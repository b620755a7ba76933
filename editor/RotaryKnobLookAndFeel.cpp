/*
 * Paints the rate dial from the slider's angles and proportional position: a full-length track
 * arc, a value arc from the start angle to the current angle, and a pointer line toward the
 * centre. Every size scales from a 72-unit design square, and the public hovered flag, set from
 * outside, swaps both arc colours for the hover colour.
 */
#include "editor/RotaryKnobLookAndFeel.h"

#include "core/Constants.h"

#include <cmath>

void RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle,
                                              float rotaryEndAngle, juce::Slider& slider)
{
    // The dial is designed on a 72-unit square; everything scales with it.
    const auto s = (float) juce::jmin (width, height) / 72.0f;
    // With a 144-pixel square, s is 2, so the dial is inset 12 pixels on each side and the arcs
    // are 8 pixels thick; the 4-pixel half-stroke then stays inside the bounds.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f * s);
    const auto centre = area.getCentre();
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;

    const auto trackColour = hovered ? constants::knobHoverColour.withAlpha ((juce::uint8) 0x4C)
                                     : slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto valueColour = hovered ? constants::knobHoverColour
                                     : slider.findColour (juce::Slider::rotarySliderFillColourId);

    // The two arcs share one stroke, so the value arc exactly covers the track wherever it
    // reaches.
    const juce::PathStrokeType arcStroke (4.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    g.strokePath (track, arcStroke);

    // Linear in the slider position: at 0.5 the angle lies halfway between the start and end
    // angles, and at 0 the value arc has no length.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path value;
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (valueColour);
    g.strokePath (value, arcStroke);

    const auto pointAt = [&] (float distance)
    {
        // JUCE measures these angles clockwise from twelve o'clock, so sine gives the x offset and
        // minus cosine the y offset, since screen y grows downward.
        return juce::Point<float> (centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle));
    };

    juce::Path pointer;
    // The pointer runs from 4 units inside the rim to 45% of the radius, and it uses the value
    // colour because no colour is set after the value arc.
    pointer.startNewSubPath (pointAt (radius - 4.0f * s));
    pointer.lineTo (pointAt (0.45f * radius));
    g.strokePath (pointer, juce::PathStrokeType (2.5f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
