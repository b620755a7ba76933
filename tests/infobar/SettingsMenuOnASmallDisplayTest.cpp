#include "../editor/DesktopWindow.h"
#include "../editor/SmallDisplay.h"
#include "EditorFixture.h"
#include "MenuItems.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"

namespace
{
// The settings menu of an editor on a display of 1024 x 768, where the editor
// fits at UI scale 1.0 only.
class SettingsMenuOnASmallDisplayTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (small_display::isInUse());

        EditorFixture::SetUp();
    }

    juce::String scaleItem() const
    {
        return menu_items::describe (settingsMenu().buildPopupMenu()).joinIntoString ("|").fromLastOccurrenceOf ("---|", false, false);
    }
};
} // namespace

TEST_F (SettingsMenuOnASmallDisplayTest, ScaleUpIsDisabledWhereTheLargerEditorDoesNotFit)
{
    ASSERT_EQ (editor->getWidth(), 742);

    // Before the host shows the editor (the main display) and once it is shown.
    EXPECT_EQ (scaleItem(), juce::String ("Scale-up Plugin Dimensions (disabled)"));
    DesktopWindow window (*editor);
    ASSERT_TRUE (editor->isShowing());
    EXPECT_EQ (scaleItem(), juce::String ("Scale-up Plugin Dimensions (disabled)"));
    EXPECT_FALSE (menu_items::choose (settingsMenu().buildPopupMenu(), { "Scale-up Plugin Dimensions" }));
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), juce::String ("1"));

    // The item's own action, as from a menu built while the display had room:
    // the wish is kept, the editor stays at the size that fits.
    const auto built = settingsMenu().buildPopupMenu();
    const auto* item = menu_items::find (built, { "Scale-up Plugin Dimensions" });
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->action);
    item->action();
    EXPECT_EQ (SettingsManager::getValue (constants::uiScaleSettingKey()), juce::String ("1.5"));
    EXPECT_EQ (editor->scalingManager.currentScale, 1.0f);
    EXPECT_EQ (editor->getWidth(), 742);
    EXPECT_EQ (editor->getHeight(), 446);
    EXPECT_EQ (scaleItem(), juce::String ("Scale-up Plugin Dimensions (disabled)"));
}
