/*
 * Tests the rate knob in two ways: by rendering it to an image and checking pixel colours at known
 * points, and by sending mouse events to its slider. Pixels are checked on the dial, in the
 * caption band and in the value band. Mouse events go either through a desktop window or straight
 * to the slider. makeRateKnob builds every knob the same way, so the dial positions and values in
 * the case tables hold for all tests. The mouse fixture hooks a counter to each knob callback, and
 * each test checks how many times those callbacks fired during one gesture. VontaSlider's snapping
 * to whole numbers is tested on its own at the end.
 */
#include "DesktopWindow.h"
#include "ImageProbes.h"
#include "core/Constants.h"
#include "editor/VontaRotaryKnob.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using image_probes::colourNear;

namespace
{
// Builds the font from the embedded TTF data, so the rendered text uses the bundled typeface and
// not a system font.
juce::Font regularFont()
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansRegular_ttf,
                                                                (size_t) BinaryData::SofiaSansRegular_ttfSize));
}

// Set up the way the main screen sets up its rate knob.
std::unique_ptr<VontaRotaryKnob> makeRateKnob (double value, int width = 144, int height = 204)
{
    auto knob = std::make_unique<VontaRotaryKnob> ("Rate", regularFont());
    knob->slider->setRange (700.0, 36000.0, 1.0);
    // Double-clicking returns to 36000, the top of the range; DoubleClickReturnsToBypass relies on
    // this.
    knob->slider->setDoubleClickReturnValue (true, 36000.0);
    // Puts 4400 at half of the knob's travel, so the 4400 case draws its pointer straight up.
    knob->slider->setSkewFactorFromMidPoint (4400.0);
    // Passes dontSendNotification, so setting the starting value fires no onValueChange and the
    // mouse fixture's counts start from zero.
    knob->slider->setValue (value, juce::dontSendNotification);
    knob->setSize (width, height);
    knob->setVisible (true);
    return knob;
}

// The component is both the event component and the originating component. The event time and the
// mouse-down time are both now, the click count is one, and the event counts as a drag only when
// it is away from the down position.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                             juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                             position != downPosition);
}

// A point in the knob's own units, before the UI scale is applied.
struct Pixel
{
    float x;
    float y;
};

// A point in units, as a pixel of an image drawn at the given scale.
juce::Colour probe (const juce::Image& image, float scale, Pixel p)
{
    // The scaled coordinates are truncated. At scale 1.5, threeOClock (131, 72) reads pixel (196,
    // 108).
    return image.getPixelAt ((int) (p.x * scale), (int) (p.y * scale));
}

// On the 144 x 204 knob the dial's centre is (72, 72), its radius 60 and its
// arcs 8 wide; the pointer runs from radius 52 to 27.
constexpr Pixel twelveOClock { 72.0f, 12.0f };
// Twelve and nine o'clock lie 60 units from the centre and three o'clock lies 59. The centre lies
// inside the pointer's inner end at radius 27, so nothing should be painted there.
constexpr Pixel threeOClock { 131.0f, 72.0f };
constexpr Pixel nineOClock { 12.0f, 72.0f };
constexpr Pixel centre { 72.0f, 72.0f };

// Gives the point 40 units from the centre, inside the pointer's 27 to 52 span, at an angle
// measured clockwise from twelve o'clock. For example, 216 degrees gives about (48.5, 104.4),
// lower left, and 144 degrees gives about (95.5, 104.4), lower right.
Pixel pointerAt (float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return { 72.0f + 40.0f * std::sin (a), 72.0f - 40.0f * std::cos (a) };
}
} // namespace

// The test parameter is the scale at which the knob is rendered.
class VontaRotaryKnobScaleTest : public ::testing::TestWithParam<float>
{
protected:
    float scale() const { return GetParam(); }
};

TEST_P (VontaRotaryKnobScaleTest, ArcsAndPointerFollowTheValue)
{
    struct Case
    {
        double value;
        Pixel pointer;
        juce::Colour atTwelve;
        juce::Colour atNine;
        juce::Colour atThree;
    };

    const auto track = constants::knobTrackColour;
    const auto valueColour = constants::knobValueColour;

    // The travel runs from 216 to 504 degrees, so the skew midpoint 4400 sits at 360, straight up.
    // At 700 no probe is on the value arc, at 4400 the arc has reached nine and twelve o'clock but
    // not three, and at 36000 it covers all three.
    const Case cases[] = {
        { 700.0, pointerAt (216.0f), track, track, track },
        { 4400.0, pointerAt (360.0f), valueColour, valueColour, track },
        { 36000.0, pointerAt (144.0f), valueColour, valueColour, valueColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto knob = makeRateKnob (c.value);
        const auto image = image_probes::render (*knob, scale());

        EXPECT_TRUE (colourNear (probe (image, scale(), twelveOClock), c.atTwelve));
        EXPECT_TRUE (colourNear (probe (image, scale(), nineOClock), c.atNine));
        EXPECT_TRUE (colourNear (probe (image, scale(), threeOClock), c.atThree));
        EXPECT_TRUE (colourNear (probe (image, scale(), c.pointer), valueColour));
        // An alpha of zero at the centre means the pointer stops short of the middle of the dial.
        EXPECT_EQ (probe (image, scale(), centre).getAlpha(), 0);
    }
}

TEST_P (VontaRotaryKnobScaleTest, CaptionAndValueLinesHaveTheirColours)
{
    const auto knob = makeRateKnob (4400.0);
    // A fixed value text means the value line has something to draw, whatever the default
    // formatting would give.
    knob->textFromValue = [] (double) { return juce::String ("4.4 kHz"); };

    for (const auto hovered : { false, true })
    {
        SCOPED_TRACE (hovered ? "hovered" : "not hovered");
        // Sets the look-and-feel's flag directly, so both states render without moving a mouse.
        knob->lookAndFeel.hovered = hovered;
        const auto image = image_probes::render (*knob, scale());
        // A full-width strip 28 units high, scaled to image pixels. The caption band starts at 144
        // and the value band at 172, ending at 200 on the 204-high knob.
        const auto band = [&] (int top) { return juce::Rectangle<int> (0, top, 144, 28) * scale(); };

        EXPECT_GT (image_probes::countPixels (image, band (144), constants::knobCaptionColour), 10);
        EXPECT_EQ (image_probes::countPixels (image, band (144), constants::knobValueColour), 0);
        EXPECT_GT (image_probes::countPixels (image, band (172), constants::knobValueColour), 10);
        EXPECT_EQ (image_probes::countPixels (image, band (172), constants::knobCaptionColour), 0);
        // Hover colour shows up in neither band in either state, so hovering recolours only the
        // dial.
        EXPECT_EQ (image_probes::countPixels (image, band (144).getUnion (band (172)), constants::knobHoverColour, 8), 0);
    }
}

TEST_P (VontaRotaryKnobScaleTest, HoverTurnsArcsAndPointerToTheHoverColour)
{
    const auto knob = makeRateKnob (4400.0);
    knob->lookAndFeel.hovered = true;
    const auto image = image_probes::render (*knob, scale());

    // At 4400, three o'clock is on the unfilled part of the track, which is drawn in the hover
    // colour at alpha 0x4C. Nine o'clock and the upright pointer take the full hover colour.
    EXPECT_TRUE (colourNear (probe (image, scale(), threeOClock), constants::knobHoverColour.withAlpha ((juce::uint8) 0x4C), 4));
    EXPECT_TRUE (colourNear (probe (image, scale(), nineOClock), constants::knobHoverColour));
    EXPECT_TRUE (colourNear (probe (image, scale(), pointerAt (0.0f)), constants::knobHoverColour));
}

// Each parameterised test runs at scale 1 and at scale 1.5.
INSTANTIATE_TEST_SUITE_P (UiScales, VontaRotaryKnobScaleTest, ::testing::Values (1.0f, 1.5f));

TEST (VontaRotaryKnob, SliderTakesAllButTheTextBand)
{
    struct Case
    {
        int width;
        int height;
        int sliderHeight;
    };

    // The text band is 5/12 of the width: 60 at a width of 144, 41.7 rounded to 42 at a width of
    // 100, and 2.5 at a width of 6. When the height is below the band, as with 40 against 60, the
    // slider gets zero height.
    const Case cases[] = {
        { 144, 204, 144 },
        { 100, 300, 258 },
        { 144, 40, 0 },
        { 6, 10, 8 }, // the band is 2.5 rounded to even
        { 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto knob = makeRateKnob (4400.0, c.width, c.height);
        EXPECT_EQ (knob->slider->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.sliderHeight));
        // Zero and tiny sizes are rendered as well.
        image_probes::render (*knob); // any size paints without tripping an assertion
    }
}

// At a width of 100 the dial's radius follows the width, not the 258-high slider. So the dial is
// centred low, and its top edge falls near row 87.
TEST (VontaRotaryKnob, NarrowKnobKeepsItsDialRound)
{
    const auto knob = makeRateKnob (700.0, 100, 300);
    const auto image = image_probes::render (*knob);

    // Dial area (8.3, 8.3, 83.3, 241.3): radius 41.7 about (50, 129).
    EXPECT_TRUE (colourNear (image.getPixelAt (49, 87), constants::knobTrackColour));
    // Rows 0 to 79 lie above the dial and must stay blank.
    EXPECT_FALSE (image_probes::anyPainted (image, { 0, 0, 100, 80 }));
}

// The 40-high knob is shorter than its 60-unit band, so the slider has zero height and the caption
// starts at row 0.
TEST (VontaRotaryKnob, KnobShorterThanItsTextBandWritesFromTheTop)
{
    const auto knob = makeRateKnob (700.0, 144, 40);
    const auto image = image_probes::render (*knob);
    EXPECT_GT (image_probes::countPixels (image, { 0, 0, 144, 28 }, constants::knobCaptionColour), 10);
}

TEST (VontaRotaryKnob, ValueWithoutTextFunctionHasTwoDecimals)
{
    const auto plain = makeRateKnob (4400.0);
    const auto twoDecimals = makeRateKnob (4400.0);
    // String (v, 2) formats with two decimals, which is the formatting the plain knob is expected
    // to match.
    twoDecimals->textFromValue = [] (double v) { return juce::String (v, 2); };
    const auto kilohertz = makeRateKnob (4400.0);
    kilohertz->textFromValue = [] (double) { return juce::String ("4.4 kHz"); };

    const auto expected = image_probes::render (*twoDecimals);
    const auto actual = image_probes::render (*plain);
    const auto other = image_probes::render (*kilohertz);
    const juce::Rectangle<int> valueLine { 0, 172, 144, 28 };

    int differing = 0, differingFromOther = 0;

    for (int y = valueLine.getY(); y < valueLine.getBottom(); ++y)
        for (int x = 0; x < valueLine.getRight(); ++x)
        {
            differing += actual.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            differingFromOther += actual.getPixelAt (x, y) != other.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differing, 0);
    // The kilohertz render must differ somewhere in the value line, which shows that the pixel
    // comparison can see a change of text.
    EXPECT_GT (differingFromOther, 0);
}

// Each test gets a fresh knob at 700, with a counter on every callback.
class VontaRotaryKnobMouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        knob = makeRateKnob (700.0);
        knob->onMouseEnter = [this] { ++entered; };
        knob->onMouseExit = [this] { ++exited; };
        knob->onDragStart = [this] { ++dragStarts; };
        knob->onDragEnd = [this] { ++dragEnds; };
        knob->onValueChange = [this] (double v)
        {
            ++valueChanges;
            lastReported = v;
        };
        // This counts presses of any button; the right-button test expects three.
        knob->slider->onMouseDown = [this] { ++presses; };
    }

    // Drives the slider directly, without the window system, so that velocity
    // mode cannot move the real pointer.
    void dragDirectly (juce::ModifierKeys keys, int steps, float stepPixels)
    {
        auto& slider = *knob->slider;
        const auto mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        // The down position stays at the dial centre for every event, while each drag moves
        // stepPixels further up.
        slider.mouseDown (mouseEvent (slider, dialCentre, mods, dialCentre));

        auto position = dialCentre;

        for (int i = 0; i < steps; ++i)
        {
            position.y -= stepPixels;
            slider.mouseDrag (mouseEvent (slider, position, mods, dialCentre));
        }

        slider.mouseUp (mouseEvent (slider, position, mods, dialCentre));
    }

    // The centre of the 144 x 204 knob's dial.
    const juce::Point<float> dialCentre { 72.0f, 72.0f };
    std::unique_ptr<VontaRotaryKnob> knob;
    int entered = 0, exited = 0, dragStarts = 0, dragEnds = 0, valueChanges = 0, presses = 0;
    double lastReported = 0.0;
};

TEST_F (VontaRotaryKnobMouseTest, HoveringTheDialReportsAndHighlights)
{
    DesktopWindow window (*knob);

    // y 190 lies in the value band, below the slider, so entry is reported only over the slider
    // itself.
    window.moveTo ({ 72.0f, 190.0f }); // over the text lines: not the dial
    EXPECT_EQ (entered, 0);
    EXPECT_FALSE (knob->lookAndFeel.hovered);

    window.moveTo (dialCentre);
    EXPECT_EQ (entered, 1);
    EXPECT_TRUE (knob->lookAndFeel.hovered);

    window.leave();
    EXPECT_EQ (exited, 1);
    EXPECT_FALSE (knob->lookAndFeel.hovered);
}

TEST_F (VontaRotaryKnobMouseTest, EnteringWithTheRightButtonHeldIsIgnored)
{
    auto& slider = *knob->slider;
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    slider.mouseEnter (mouseEvent (slider, dialCentre, right, dialCentre));
    EXPECT_EQ (entered, 0);
    EXPECT_FALSE (knob->lookAndFeel.hovered);

    // Forces the hover flag on, so the test can show that an exit with the right button held does
    // not clear it.
    knob->lookAndFeel.hovered = true;
    slider.mouseExit (mouseEvent (slider, dialCentre, right, dialCentre));
    EXPECT_EQ (exited, 0);
    EXPECT_TRUE (knob->lookAndFeel.hovered);
}

TEST_F (VontaRotaryKnobMouseTest, DragMovesInWholeHertzAsOneGesture)
{
    DesktopWindow window (*knob);
    window.moveTo (dialCentre);
    window.press (dialCentre);
    // The cursor is a dragging hand while pressed and goes back to a pointing hand after release.
    EXPECT_TRUE (knob->slider->getMouseCursor() == juce::MouseCursor::DraggingHandCursor);

    for (int i = 1; i <= 5; ++i)
        window.moveTo (dialCentre - juce::Point<float> (0.0f, 10.0f * (float) i), juce::ModifierKeys::leftButtonModifier);

    window.release (dialCentre - juce::Point<float> (0.0f, 50.0f));

    // 50 pixels of the default 250 for the whole range.
    const auto expected = std::round (knob->slider->proportionOfLengthToValue (0.2));
    EXPECT_EQ (knob->slider->getValue(), expected);
    EXPECT_EQ (lastReported, expected);
    // One value change per 10-pixel step gives five, while the drag reports one start, one end and
    // one press.
    EXPECT_EQ (valueChanges, 5);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_EQ (dragEnds, 1);
    EXPECT_EQ (presses, 1);
    EXPECT_TRUE (knob->slider->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST_F (VontaRotaryKnobMouseTest, DoubleClickReturnsToBypass)
{
    knob->slider->setValue (4400.0, juce::dontSendNotification);
    DesktopWindow window (*knob);
    window.click (dialCentre);
    // Two clicks at the same point make a double-click.
    window.click (dialCentre);

    EXPECT_EQ (knob->slider->getValue(), 36000.0);
    EXPECT_EQ (lastReported, 36000.0);
    // Every drag start seen during the clicks must be matched by an end.
    EXPECT_EQ (dragStarts, dragEnds);
}

TEST_F (VontaRotaryKnobMouseTest, RightButtonNeitherDragsNorChanges)
{
    DesktopWindow window (*knob);
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    window.moveTo (dialCentre);
    window.press (dialCentre, right);
    window.moveTo (dialCentre - juce::Point<float> (0.0f, 50.0f), right);
    EXPECT_TRUE (knob->slider->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    window.release (dialCentre - juce::Point<float> (0.0f, 50.0f));

    // Nor does a right-button double-click return it to bypass.
    window.click (dialCentre, right);
    window.click (dialCentre, right);

    EXPECT_EQ (knob->slider->getValue(), 700.0);
    EXPECT_EQ (valueChanges, 0);
    EXPECT_EQ (dragStarts, 0);
    // One press for the dragged press and one for each of the two clicks.
    EXPECT_EQ (presses, 3);
}

TEST_F (VontaRotaryKnobMouseTest, ShiftOrCommandSwitchesToVelocityMode)
{
    // One-pixel steps are below the velocity threshold, so they move the dial
    // only in the absolute mode.
    struct Case
    {
        const char* label;
        int keys;
        bool moves;
    };

    const Case cases[] = {
        { "no key", 0, true },
        { "shift", juce::ModifierKeys::shiftModifier, false },
        { "command", juce::ModifierKeys::commandModifier, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Every case starts from 4400 without notifying, so the comparison below is against the
        // same starting value.
        knob->slider->setValue (4400.0, juce::dontSendNotification);
        dragDirectly (juce::ModifierKeys (c.keys), 10, 1.0f);
        // In the absolute mode, dragging upward raises the value.
        EXPECT_EQ (knob->slider->getValue() > 4400.0, c.moves);
    }

    // A fast step does move it in velocity mode, but less than the same
    // distance in absolute mode.
    knob->slider->setValue (4400.0, juce::dontSendNotification);
    dragDirectly (juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 1, 40.0f);
    const auto velocityValue = knob->slider->getValue();
    knob->slider->setValue (4400.0, juce::dontSendNotification);
    dragDirectly ({}, 1, 40.0f);
    EXPECT_GT (velocityValue, 4400.0);
    // A single 40-pixel step in velocity mode must raise the value, but by less than the absolute
    // drag does.
    EXPECT_LT (velocityValue, knob->slider->getValue());
}

TEST (VontaSlider, SnapsToNearbyWholeNumbersOnlyWithoutAnInterval)
{
    struct Case
    {
        double interval;
        bool snapping;
        double attempted;
        double expected;
    };

    // Snapping applies only when the interval is zero and snapping is on. A value 0.04 from a
    // whole number snaps to it; one 0.06 away, or 3.5, is left alone.
    const Case cases[] = {
        { 0.0, true, 2.96, 3.0 },
        { 0.0, true, 3.04, 3.0 },
        { 0.0, true, 2.94, 2.94 },
        { 0.0, true, 3.5, 3.5 },
        { 0.0, false, 2.96, 2.96 },
        { 0.5, true, 2.96, 2.96 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attempted);
        VontaSlider slider;
        slider.setRange (0.0, 10.0, c.interval);
        slider.snapToWholeNumbers = c.snapping;
        // absoluteDrag is the drag mode passed to snapValue.
        EXPECT_DOUBLE_EQ (slider.snapValue (c.attempted, juce::Slider::absoluteDrag), c.expected);
    }
}
