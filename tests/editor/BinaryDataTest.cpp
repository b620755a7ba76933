/*
 * Checks the generated BinaryData resources against a table of expected entries. It covers the
 * resource count, the name and file name at each index, each resource's bytes matching its file in
 * VONTA_RESOURCES_DIR followed by a zero byte, and lookup by name returning the same pointer and
 * size. Two tests pin down the lookup rules: getNamedResource matches on a hash alone, so another
 * name with the same hash finds a resource, while getNamedResourceOriginalFilename needs the exact
 * name.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace
{
// One expected entry: the symbol name, the file name, and the data pointer and size taken from the
// generated symbols.
struct Resource
{
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

// The order the interface's resource table is declared in.
const Resource resources[] = {
    { "Fredoka_ttf", "Fredoka.ttf", BinaryData::Fredoka_ttf, BinaryData::Fredoka_ttfSize },
    { "SofiaSansBold_ttf", "SofiaSans-Bold.ttf", BinaryData::SofiaSansBold_ttf, BinaryData::SofiaSansBold_ttfSize },
    { "SofiaSansLight_ttf", "SofiaSans-Light.ttf", BinaryData::SofiaSansLight_ttf, BinaryData::SofiaSansLight_ttfSize },
    { "SofiaSansRegular_ttf", "SofiaSans-Regular.ttf", BinaryData::SofiaSansRegular_ttf, BinaryData::SofiaSansRegular_ttfSize },
    { "ad_background_png", "ad_background.png", BinaryData::ad_background_png, BinaryData::ad_background_pngSize },
    { "ad_new_icon_svg", "ad_new_icon.svg", BinaryData::ad_new_icon_svg, BinaryData::ad_new_icon_svgSize },
    { "large_logo_name_svg", "large_logo_name.svg", BinaryData::large_logo_name_svg, BinaryData::large_logo_name_svgSize },
    { "small_logo_name_svg", "small_logo_name.svg", BinaryData::small_logo_name_svg, BinaryData::small_logo_name_svgSize },
    { "small_logo_name_hover_svg", "small_logo_name_hover.svg", BinaryData::small_logo_name_hover_svg, BinaryData::small_logo_name_hover_svgSize },
    { "static_background_png", "static_background.png", BinaryData::static_background_png, BinaryData::static_background_pngSize },
    { "plugin_logo_svg", "plugin_logo.svg", BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize },
    { "splash_vonta_bg_svg", "splash_vonta_bg.svg", BinaryData::splash_vonta_bg_svg, BinaryData::splash_vonta_bg_svgSize },
    { "faded_rectangle_svg", "faded_rectangle.svg", BinaryData::faded_rectangle_svg, BinaryData::faded_rectangle_svgSize },
    { "EULA_txt", "EULA.txt", BinaryData::EULA_txt, BinaryData::EULA_txtSize },
};

// Source files are read from the folder given by the VONTA_RESOURCES_DIR macro.
juce::File sourceFile (const char* fileName)
{
    return juce::File (VONTA_RESOURCES_DIR).getChildFile (fileName);
}
} // namespace

TEST (BinaryData, HoldsExactlyTheResourceTableInOrder)
{
    // Asserted first so that the loop below can index both lists up to the generated count.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (resources));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (resources[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resources[i].fileName);
    }
}

TEST (BinaryData, EachResourceIsItsSourceFileFollowedByAZeroByte)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile (r.fileName).loadFileAsData (onDisk));
        // The sizes must match before the byte comparison, which reads the file's full size from
        // the resource.
        ASSERT_EQ ((size_t) r.size, onDisk.getSize());
        EXPECT_EQ (0, std::memcmp (r.data, onDisk.getData(), onDisk.getSize()));
        // Reads the byte just past the reported size, which must be zero.
        EXPECT_EQ (0, r.data[r.size]);
    }
}

TEST (BinaryData, LookupByNameGivesTheSymbolsPointerAndSize)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // Starts at -1 so that the check shows the call wrote the size.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (r.name, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.name), r.fileName);
    }
}

TEST (BinaryData, LookupByNameComparesOnlyTheSignedCharHash)
{
    // "EULA_txt" with 'E' raised by one and 'U' lowered by 31 keeps the hash;
    // raising 'E' by four and lowering 'U' by 124 only does so when bytes from
    // 128 up count as negative (0xD9 is -39 = 'U' - 124).
    const std::string sameHash = "F6LA_txt";
    const std::string sameHashThroughHighByte = std::string ("I") + static_cast<char> (0xD9) + "LA_txt";

    struct Case
    {
        const char* label;
        const char* name;
        const char* expectedData;
        int expectedSize;
    };

    // An unknown, empty or null name gives a null pointer and a size of 0, and so does a different
    // case. Both same-hash names return the EULA text.
    const Case cases[] = {
        { "unknown name", "NoSuchResource_png", nullptr, 0 },
        { "empty name", "", nullptr, 0 },
        { "null name", nullptr, nullptr, 0 },
        { "different case", "eula_txt", nullptr, 0 },
        { "other name, same hash", sameHash.c_str(), BinaryData::EULA_txt, BinaryData::EULA_txtSize },
        { "high byte, same hash", sameHashThroughHighByte.c_str(), BinaryData::EULA_txt, BinaryData::EULA_txtSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }
}

TEST (BinaryData, OriginalFilenameLookupComparesTheNameExactly)
{
    const std::string sameHash = "F6LA_txt";

    struct Case
    {
        const char* name;
        const char* expected;
    };

    const Case cases[] = {
        { "SofiaSansRegular_ttf", "SofiaSans-Regular.ttf" },
        { "sofiasansregular_ttf", nullptr },
        { "SofiaSansRegular_ttf ", nullptr },
        { "", nullptr },
        { sameHash.c_str(), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* found = BinaryData::getNamedResourceOriginalFilename (c.name);

        // A null expectation is compared as a pointer.
        if (c.expected == nullptr)
            EXPECT_EQ (found, nullptr);
        else
            EXPECT_STREQ (found, c.expected);
    }
}
