/*
 * Checks that each resource compiled into BinaryData decodes as its kind. Fonts must pass a header
 * check and then load with the expected family, style and usable metrics. Vector drawings must
 * report their size in units at the origin, pictures must decode to their pixel size, and the
 * agreement text must be valid UTF-8. Each loop labels its cases with SCOPED_TRACE, so a failure
 * names the resource.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace
{
// FreeType does not survive being handed something that is not a font, so the
// header is checked before any typeface is made from the bytes.
bool hasTrueTypeHeader (const char* data, int size)
{
    // Null pointers and buffers under 12 bytes are rejected before any byte is read, so the
    // four-byte read below stays inside the buffer.
    if (data == nullptr || size < 12)
        return false;

    const auto tag = juce::ByteOrder::bigEndianInt (data);
    // The first four bytes, read big-endian, must match one of two accepted tags. The second tag
    // is the four characters "true" read the same way, so both sides of the comparison share one
    // byte order.
    return tag == 0x00010000u || tag == juce::ByteOrder::bigEndianInt ("true");
}

// One row per embedded font: a trace label, the bytes and their length, and the family and style
// the typeface must report.
struct FontCase
{
    const char* label;
    const char* data;
    int size;
    const char* family;
    const char* style;
};
} // namespace

TEST (EmbeddedResources, FontsLoadAsTheirFamilyAndStyle)
{
    const FontCase fonts[] = {
        { "Fredoka", BinaryData::Fredoka_ttf, BinaryData::Fredoka_ttfSize, "Fredoka", "Regular" },
        { "Sofia Sans Bold", BinaryData::SofiaSansBold_ttf, BinaryData::SofiaSansBold_ttfSize, "Sofia Sans", "Bold" },
        { "Sofia Sans Light", BinaryData::SofiaSansLight_ttf, BinaryData::SofiaSansLight_ttfSize, "Sofia Sans", "Light" },
        { "Sofia Sans Regular", BinaryData::SofiaSansRegular_ttf, BinaryData::SofiaSansRegular_ttfSize, "Sofia Sans", "Regular" },
    };

    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.label);
        // ASSERT rather than EXPECT: a failed header check ends the test before the bytes reach
        // createSystemTypefaceFor.
        ASSERT_TRUE (hasTrueTypeHeader (f.data, f.size));

        const auto typeface = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), juce::String (f.family));
        EXPECT_EQ (typeface->getStyle(), juce::String (f.style));
        // A positive ascent and descent, plus a real width for a short word at height 20, show
        // that the glyph metrics were read, not only the names.
        EXPECT_GT (typeface->getAscent(), 0.5f);
        EXPECT_GT (typeface->getDescent(), 0.0f);

        const juce::Font font (typeface);
        EXPECT_GT (font.withHeight (20.0f).getStringWidthFloat ("Rate"), 10.0f);
    }
}

TEST (EmbeddedResources, OnlyFontsPassTheFontHeaderCheck)
{
    // Text, PNG and SVG resources all fail, so the check does not let arbitrary data through.
    EXPECT_FALSE (hasTrueTypeHeader (BinaryData::EULA_txt, BinaryData::EULA_txtSize));
    EXPECT_FALSE (hasTrueTypeHeader (BinaryData::ad_background_png, BinaryData::ad_background_pngSize));
    EXPECT_FALSE (hasTrueTypeHeader (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize));
}

TEST (EmbeddedResources, DrawingsHaveTheirSizeInUnits)
{
    struct Case
    {
        const char* label;
        const char* data;
        int size;
        float width;
        float height;
    };

    const Case drawings[] = {
        { "ad_new_icon", BinaryData::ad_new_icon_svg, BinaryData::ad_new_icon_svgSize, 71, 71 },
        { "large_logo_name", BinaryData::large_logo_name_svg, BinaryData::large_logo_name_svgSize, 135, 30 },
        { "small_logo_name", BinaryData::small_logo_name_svg, BinaryData::small_logo_name_svgSize, 56, 13 },
        { "small_logo_name_hover", BinaryData::small_logo_name_hover_svg, BinaryData::small_logo_name_hover_svgSize, 56, 13 },
        { "plugin_logo", BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize, 66, 9 },
        { "splash_vonta_bg", BinaryData::splash_vonta_bg_svg, BinaryData::splash_vonta_bg_svgSize, 743, 446 },
        { "faded_rectangle", BinaryData::faded_rectangle_svg, BinaryData::faded_rectangle_svgSize, 742, 107 },
    };

    constexpr float tolerance = 0.01f;

    for (const auto& d : drawings)
    {
        SCOPED_TRACE (d.label);
        const auto drawable = juce::Drawable::createFromImageData (d.data, (size_t) d.size);
        ASSERT_NE (drawable, nullptr);

        // The drawable's own transform is applied to its bounds, so any scaling it carries from
        // the file counts toward its size in units.
        const auto bounds = drawable->getDrawableBounds().transformedBy (drawable->getTransform());
        EXPECT_NEAR (bounds.getX(), 0.0f, tolerance);
        EXPECT_NEAR (bounds.getY(), 0.0f, tolerance);
        EXPECT_NEAR (bounds.getWidth(), d.width, tolerance);
        EXPECT_NEAR (bounds.getHeight(), d.height, tolerance);
    }
}

TEST (EmbeddedResources, PicturesDecodeAtTheirSize)
{
    struct Case
    {
        const char* label;
        const char* data;
        int size;
        int width;
        int height;
    };

    const Case pictures[] = {
        { "ad_background", BinaryData::ad_background_png, BinaryData::ad_background_pngSize, 522, 443 },
        { "static_background", BinaryData::static_background_png, BinaryData::static_background_pngSize, 742, 446 },
    };

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.label);
        // loadFrom picks the decoder from the bytes themselves. An invalid image means no format
        // accepted them.
        const auto image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
    }
}

TEST (EmbeddedResources, AgreementIsUtf8TextOfItsWholeLength)
{
    const auto* data = BinaryData::EULA_txt;
    const auto size = BinaryData::EULA_txtSize;

    // Validity is checked over exactly size bytes, since the resource carries its own length.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (data, size));
    const auto text = juce::String::fromUTF8 (data, size);
    // Equal byte counts show the conversion kept the whole resource and did not stop short.
    EXPECT_EQ ((int) text.getNumBytesAsUTF8(), size);
    // The text must contain the expected name.
    EXPECT_TRUE (text.contains ("Vonta Zira"));
}
