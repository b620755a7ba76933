/*
 * Tests SvgButton on its own: sizing from its drawable's transformed bounds plus padding, and
 * painting with the drawable scaled into the button, the hover drawable and the text. It also
 * covers drawing nothing when there is no area, and mouse enter, exit and click handling through a
 * desktop window. The painting tests call paintButton straight into an offscreen image, so they
 * need no window or message loop. Only the mouse tests use the fixture's window.
 */
#include "DesktopWindow.h"
#include "ImageProbes.h"
#include "editor/ButtonFace.h"
#include "editor/SvgButton.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <memory>

using image_probes::colourNear;

namespace
{
const juce::Colour red { 0xFFFF0000u };
const juce::Colour blue { 0xFF0000FFu };

// A plain filled rectangle makes the expected pixels easy to predict: red or blue wherever the
// area lands.
std::unique_ptr<juce::Drawable> rectangleIcon (juce::Rectangle<float> area, juce::Colour colour)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    path.addRectangle (area);
    icon->setPath (path);
    icon->setFill (colour);
    return icon;
}

std::unique_ptr<juce::Drawable> embeddedDrawable (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

std::unique_ptr<SvgButton> makeButton (const juce::Drawable& icon, float padding = 0.0f,
                                       std::function<void()> onClick = {},
                                       const juce::String& text = {},
                                       juce::Colour textColour = juce::Colours::white,
                                       float fontHeight = 14.0f)
{
    // Every button is built with the embedded bold font, so the text tests do not depend on system
    // fonts.
    const juce::Font font (juce::Typeface::createSystemTypefaceFor (BinaryData::SofiaSansBold_ttf,
                                                                    (size_t) BinaryData::SofiaSansBold_ttfSize));
    auto button = std::make_unique<SvgButton> ("button", text, icon, font, textColour, fontHeight,
                                               0.0f, 0.0f, padding, std::move (onClick));
    button->setVisible (true);
    return button;
}

// Without a canvas, the image is the button's size, at least 1 x 1. Passing a canvas gives a fixed
// area, which is needed when the button itself has no size.
juce::Image paintButton (SvgButton& button, bool highlighted, juce::Rectangle<int> canvas = {})
{
    if (canvas.isEmpty())
        canvas = juce::Rectangle<int> (juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()));

    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, false);
    return image;
}
} // namespace

TEST (SvgButton, SizeIsTheIconsBoundsPlusPaddingTruncated)
{
    const auto logo = embeddedDrawable (BinaryData::small_logo_name_svg, BinaryData::small_logo_name_svgSize);
    const auto wide = rectangleIcon ({ 2.0f, 3.0f, 56.7f, 13.0f }, red);
    auto doubled = rectangleIcon ({ 0.0f, 0.0f, 10.0f, 4.0f }, red);
    doubled->setTransform (juce::AffineTransform::scale (2.0f));
    auto turned = rectangleIcon ({ 0.0f, 0.0f, 10.0f, 4.0f }, red);
    turned->setTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

    struct Case
    {
        const char* label;
        const juce::Drawable& icon;
        float padding;
        int width;
        int height;
    };

    // Padding is added once to each dimension, then truncated: 56 x 13 with padding 3 gives 59 x
    // 16. 56.7 + 0.5 = 57.2 gives 57, while 13 + 0.5 = 13.5 gives 13. The icons' own transforms
    // turn 10 x 4 into 20 x 8 when doubled and 4 x 10 when turned a quarter.
    const Case cases[] = {
        { "logo", *logo, 0.0f, 56, 13 },
        { "logo, padding 3", *logo, 3.0f, 59, 16 },
        { "56.7 wide", *wide, 0.0f, 56, 13 },
        { "56.7 wide, padding 0.5", *wide, 0.5f, 57, 13 },
        { "scaled by its own transform", *doubled, 0.0f, 20, 8 },
        { "rotated by its own transform", *turned, 0.0f, 4, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto button = makeButton (c.icon, c.padding);
        // The bounds start at the origin even when the art does not, as the rectangle at (2, 3)
        // shows.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (button->padding, c.padding);
        EXPECT_TRUE (button->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    }
}

TEST (SvgButton, DrawableIsScaledToFitAndAnchoredTopLeft)
{
    // A 2:1 icon in a square button fills the width and the top half.
    const auto icon = rectangleIcon ({ 5.0f, 5.0f, 20.0f, 10.0f }, red);
    // A 20 x 10 icon at (5, 5) in a 40 x 40 button scales by 2 to 40 x 20 from the top-left. So
    // (1, 1) and (38, 18) are red, and rows from 21 down stay empty.
    const auto button = makeButton (*icon);
    button->setSize (40, 40);

    const auto image = paintButton (*button, false);
    EXPECT_TRUE (colourNear (image.getPixelAt (1, 1), red));
    EXPECT_TRUE (colourNear (image.getPixelAt (38, 18), red));
    EXPECT_FALSE (image_probes::anyPainted (image, { 0, 21, 40, 19 }));

    // Without the image step it is drawn where it is, at its own size.
    button->renderAsImage = false;
    // Drawn directly, the rectangle keeps its place at (5, 5) and its 20 x 10 size, so rows 0 to 4
    // and columns from 26 on stay clear.
    const auto direct = paintButton (*button, false);
    EXPECT_TRUE (colourNear (direct.getPixelAt (6, 6), red));
    EXPECT_FALSE (image_probes::anyPainted (direct, { 0, 0, 40, 5 }));
    EXPECT_FALSE (image_probes::anyPainted (direct, { 26, 0, 14, 40 }));
}

TEST (SvgButton, HighlightDrawsTheHoverDrawableWhenThereIsOne)
{
    const auto icon = rectangleIcon ({ 0.0f, 0.0f, 30.0f, 10.0f }, red);
    const auto button = makeButton (*icon);

    // With no hover drawable, the highlighted state still paints the normal icon.
    EXPECT_TRUE (colourNear (paintButton (*button, true).getPixelAt (15, 5), red));

    button->hoverDrawable = rectangleIcon ({ 0.0f, 0.0f, 30.0f, 10.0f }, blue);
    EXPECT_TRUE (colourNear (paintButton (*button, true).getPixelAt (15, 5), blue));
    EXPECT_TRUE (colourNear (paintButton (*button, false).getPixelAt (15, 5), red));
}

TEST (SvgButton, TextIsDrawnFullyOpaqueOverTheFace)
{
    const auto face = createButtonFaceDrawable (juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                                                211.0f, 0.0f);
    const auto textColour = juce::Colour (0x80FFFFFFu);
    const auto button = makeButton (*face, 0.0f, {}, "MMMM", textColour, 24.0f);

    const auto image = paintButton (*button, false);
    // More than 20 fully opaque white pixels show that the half-transparent text colour is drawn
    // with its alpha raised to 0xFF.
    EXPECT_GT (image_probes::countPixels (image, image.getBounds(), textColour.withAlpha ((juce::uint8) 0xFF)), 20);
    // Centred: nothing at the far ends of a face this wide.
    EXPECT_FALSE (image_probes::anyPainted (image, { 0, 0, 40, 26 }));
    EXPECT_FALSE (image_probes::anyPainted (image, { 171, 0, 40, 26 }));
}

TEST (SvgButton, DrawsNothingWhenThereIsNoAreaToFill)
{
    const juce::DrawableComposite empty;
    const auto icon = rectangleIcon ({ 0.0f, 0.0f, 30.0f, 10.0f }, red);

    struct Case
    {
        const char* label;
        const juce::Drawable& icon;
        float padding;
        juce::Point<int> forcedSize;
    };

    // {-1, -1} keeps the size makeButton gave. The other points force a size with one dimension at
    // zero.
    const Case cases[] = {
        { "empty drawable", empty, 0.0f, { -1, -1 } },
        { "empty drawable with padding", empty, 3.0f, { -1, -1 } },
        { "button of no width", *icon, 0.0f, { 0, 10 } },
        { "button of no height", *icon, 0.0f, { 30, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto button = makeButton (c.icon, c.padding);

        if (c.forcedSize.x >= 0)
            button->setSize (c.forcedSize.x, c.forcedSize.y);

        // A fixed 40 x 20 canvas, so zero-sized buttons still give an image to inspect.
        const auto image = paintButton (*button, false, { 0, 0, 40, 20 });
        EXPECT_FALSE (image_probes::anyPainted (image, image.getBounds()));
    }
}

class SvgButtonMouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        icon = embeddedDrawable (BinaryData::small_logo_name_svg, BinaryData::small_logo_name_svgSize);
        // The click handler looks up the member onClick each time it runs, so a test may replace
        // onClick after SetUp.
        button = makeButton (*icon, 3.0f, [this] { onClick(); });
        button->onMouseEnter = [this] { ++entered; status = "hover text"; };
        button->onMouseExit = [this] { ++exited; status.clear(); };
        window = std::make_unique<DesktopWindow> (*button, inside.toInt());
    }

    void TearDown() override
    {
        // The window goes before the button it holds.
        window.reset();
        button.reset();
    }

    // Inside the 59 x 16 button, which is the 56 x 13 logo plus padding 3.
    const juce::Point<float> inside { 20.0f, 8.0f };
    std::unique_ptr<juce::Drawable> icon;
    std::unique_ptr<SvgButton> button;
    std::unique_ptr<DesktopWindow> window;
    std::function<void()> onClick = [] {};
    int entered = 0;
    int exited = 0;
    juce::String status;
};

TEST_F (SvgButtonMouseTest, HoveringHighlightsAndReportsEnterAndExit)
{
    window->moveTo (inside);
    EXPECT_EQ (entered, 1);
    EXPECT_TRUE (button->isOver());

    // A second move inside the button does not count as another enter.
    window->moveTo (inside + juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (entered, 1);

    window->leave();
    EXPECT_EQ (exited, 1);
    EXPECT_FALSE (button->isOver());
}

TEST_F (SvgButtonMouseTest, ClickWhileHoveringPutsTheHoverTextBack)
{
    int clicks = 0;
    // The callback clears the status, yet the status ends as the hover text: after the click the
    // button reports an enter again, which brings the count to 2.
    onClick = [&] { ++clicks; status.clear(); };

    window->click (inside);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (status, "hover text");
    EXPECT_EQ (entered, 2);
}

TEST_F (SvgButtonMouseTest, ButtonDeletedByItsClickCallbackIsLeftAlone)
{
    // The callback destroys the button mid-click. Nothing afterwards may use it, and no second
    // enter is reported.
    onClick = [this] { button.reset(); };

    window->click (inside);
    EXPECT_EQ (button, nullptr);
    EXPECT_EQ (entered, 1);
}
