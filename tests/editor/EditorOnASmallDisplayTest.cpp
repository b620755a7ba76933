#include "DesktopWindow.h"
#include "EditorHarness.h"
#include "SmallDisplay.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "editor/PluginInterface.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using editor_harness::OpenEditor;
using testing_support::pumpUntil;

namespace
{
// The editor on a display of 1024 x 768, where it fits at UI scale 1.0 only.
class EditorOnASmallDisplayTest : public testing_support::TemporaryHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (small_display::problem(), "");
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->userArea, juce::Rectangle<int> (small_display::width, small_display::height))
            << "the tests run on the small display of their own";
    }
};
} // namespace

TEST_F (EditorOnASmallDisplayTest, TheDelayedScaleCheckSettlesAtTheDesignSizeWhereTheLargerOneDoesNotFit)
{
    struct Case
    {
        const char* what;
        // The host opened the editor on a larger display, where 1.5 fitted,
        // and then put its window on this one.
        bool openedLargeElsewhere;
        int widthBeforeShowing;
        int heightBeforeShowing;
    };

    const Case cases[] = {
        { "opened on this display", false, 742, 446 },
        { "opened at 1.5 elsewhere and shown here", true, 1113, 669 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsManager::setValue (constants::uiScaleSettingKey(), "1.5");

        OpenEditor open;
        ASSERT_NE (open.editor, nullptr);
        auto& editor = *open.editor;
        EXPECT_EQ (editor.scalingManager.desiredScale, 1.5f);

        if (c.openedLargeElsewhere)
        {
            editor.scalingManager.currentScale = 1.5f;
            editor.setSize (1113, 669);
        }

        EXPECT_EQ (editor.getWidth(), c.widthBeforeShowing);
        EXPECT_EQ (editor.getHeight(), c.heightBeforeShowing);

        DesktopWindow window (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor.initialScaleApplied; })) << "the delayed scale check";

        EXPECT_EQ (editor.getWidth(), 742);
        EXPECT_EQ (editor.getHeight(), 446);
        EXPECT_EQ (editor.scalingManager.currentScale, 1.0f);
        // The wish stays for a display with room for it.
        EXPECT_EQ (editor.scalingManager.desiredScale, 1.5f);
        EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), "1.5");
        ASSERT_TRUE (pumpUntil ([&] { return editor.pluginInterface->uiScale == 1.0f; }))
            << "the root component drawing at 1.0";
    }
}
