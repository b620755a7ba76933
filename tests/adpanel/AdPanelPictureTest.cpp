// The editor with an ad up, rendered to a PNG for people to look at.

#include "EditorAdFixture.h"

#include "editor/ImageProbes.h"

using image_probes::colourNear;

namespace
{
juce::File pictureFolder()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("VONTA_PICTURE_DIR", {});

    if (named.isNotEmpty())
        return juce::File (named);

    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-pictures");
}

class AdPanelPictureTest : public EditorAdFixture
{
};
} // namespace

TEST_F (AdPanelPictureTest, TheEditorWithTheAdPanelUp)
{
    const juce::Colour imageColour { 0xFF3A7D44u };
    server.setReply ("/ad", { 200, adReply (true) });
    serveImage (imageColour);
    openEditor();

    ASSERT_TRUE (waitFor ([this] { return panelUp(); })) << "the panel never came up";
    const auto picture = image_probes::render (*editor);

    // The card's main parts are where a user would look for them: the ad image
    // around the card's centre, the two buttons side by side near its foot.
    EXPECT_TRUE (colourNear (picture.getPixelAt (371, 257), imageColour));
    EXPECT_EQ (image_probes::countPixels (picture, { 291, 197, 160, 120 }, imageColour), 160 * 120);
    EXPECT_TRUE (colourNear (picture.getPixelAt (240, 403), juce::Colour (0xFF000000u)));
    EXPECT_TRUE (colourNear (picture.getPixelAt (382, 403), constants::accentColour));

    const auto folder = pictureFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("ad-panel.png");
    file.deleteFile();

    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    EXPECT_GT (file.getSize(), 0);
    std::cout << "picture: " << file.getFullPathName() << std::endl;
}
