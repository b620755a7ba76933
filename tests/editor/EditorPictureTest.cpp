#include "EditorHarness.h"
#include "ImageProbes.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "editor/PluginInterface.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using image_probes::colourNear;
using editor_harness::sameValue;
using testing_support::pumpUntil;

namespace
{
// VONTA_PICTURE_DIR, when set, collects the pictures (tools/update-pictures.sh
// points it at docs/pictures); otherwise they go to a temporary folder.
juce::File pictureFolder()
{
    if (const auto* dir = std::getenv ("VONTA_PICTURE_DIR"); dir != nullptr && *dir != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (dir);

    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-pictures");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

int notOpaquePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0xFF)
                ++count;
    return count;
}

class EditorPictureTest : public testing_support::TemporaryHomeTest,
                          public ::testing::WithParamInterface<float>
{
};
} // namespace

TEST_P (EditorPictureTest, WholeEditorSnapshot)
{
    const auto scale = GetParam();
    SettingsManager::setValue (constants::uiScaleSettingKey(), juce::String (scale, 1));

    editor_harness::OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    if (! sameValue (open.editor->scalingManager.currentScale, scale))
        GTEST_SKIP() << "this display has no room for the editor at " << scale;

    ASSERT_TRUE (open.waitForScreen());
    ASSERT_TRUE (pumpUntil ([&] { return sameValue (open.editor->pluginInterface->uiScale, scale); }));

    const auto image = image_probes::render (*open.editor);
    ASSERT_EQ (image.getWidth(), PluginProcessorEditor::sizeForScale (scale).getWidth());
    ASSERT_EQ (image.getHeight(), PluginProcessorEditor::sizeForScale (scale).getHeight());

    const auto file = pictureFolder().getChildFile ("editor-" + juce::String (scale, 1) + ".png");
    EXPECT_TRUE (writePng (image, file)) << file.getFullPathName();

    auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

    // Background: the fade's solid top band over the picture.
    EXPECT_TRUE (colourNear (at (10.0f, 2.0f), juce::Colour (0xFF1F1F1Fu)));
    EXPECT_TRUE (colourNear (at (730.0f, 20.0f), juce::Colour (0xFF1F1F1Fu)));
    // Knob at its default, the top of the range: the value arc runs all the way round.
    EXPECT_TRUE (colourNear (at (371.0f, 134.0f), constants::knobValueColour, 6));
    EXPECT_TRUE (colourNear (at (311.0f, 194.0f), constants::knobValueColour, 6));
    EXPECT_TRUE (colourNear (at (431.0f, 194.0f), constants::knobValueColour, 6));
    // Nothing drawn in the dial's middle but the background.
    EXPECT_FALSE (colourNear (at (371.0f, 194.0f), constants::knobValueColour, 6));
    // The whole screen is opaque, its top-left corner too: the dialogs section
    // sits there, draws nothing, and must not keep the screen from painting
    // the unit under it.
    const auto screenArea = image.getBounds().withHeight ((int) (417 * scale));
    EXPECT_EQ (notOpaquePixels (image, screenArea), 0);
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 0), juce::Colour (0xFF1F1F1Fu)));
    // The splash is gone: no white ground anywhere on the screen.
    EXPECT_LT (image_probes::countPixels (image, image.getBounds(), juce::Colours::white), image.getWidth() * image.getHeight() / 100);
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorPictureTest, ::testing::Values (1.0f, 1.5f),
                          [] (const ::testing::TestParamInfo<float>& scaleInfo)
                          { return scaleInfo.param > 1.0f ? std::string ("Large") : std::string ("Normal"); });
