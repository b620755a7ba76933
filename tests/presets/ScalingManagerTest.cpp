/*
 * Checks how ScalingManager reads and writes the user's scale through SettingsManager. An absent
 * setting is filled with the normal size. Saved texts map to either 1.0 or 1.5 and are never
 * rewritten by reading. A scale set with setScale is saved and becomes the starting scale of the
 * next manager that loads.
 */
#include "core/Constants.h"
#include "core/ScalingManager.h"
#include "core/SettingsManager.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using testing_support::TemporaryHomeTest;

namespace
{
class ScalingManagerTest : public TemporaryHomeTest
{
protected:
    // Reads the raw stored text, so the tests see exactly what was written rather than a parsed
    // number.
    static juce::String savedText() { return SettingsManager::getValue (constants::uiScaleSettingKey()); }

    // Both fields are checked, because loading or setting a scale must move the wished-for scale
    // and the one in use together.
    static void expectScales (const ScalingManager& scaling, float scale)
    {
        EXPECT_EQ (scaling.desiredScale, scale);
        EXPECT_EQ (scaling.currentScale, scale);
    }
};
} // namespace

TEST_F (ScalingManagerTest, WithNothingSavedTheNormalSizeIsSaved)
{
    ScalingManager scaling;
    expectScales (scaling, 1.0f);
    // Nothing is saved yet, so loadSavedScale takes its path for an absent setting.
    ASSERT_EQ (savedText(), "");

    scaling.loadSavedScale();

    expectScales (scaling, 1.0f);
    EXPECT_EQ (savedText(), "1"); // as JUCE writes the float 1.0
}

TEST_F (ScalingManagerTest, SavedTextsAreReadAsOneOfTheTwoScales)
{
    struct Case
    {
        const char* saved;
        float scale;
    };

    // Only texts within a few thousandths of 1.5 give 1.5: 1.5004 and 1.4991 do, 1.502 does not.
    // Any other number, whether 1, 2 or negative, and any text that is not a finite number, gives
    // 1.0.
    const Case cases[] = {
        { "1.5", 1.5f }, { "1.5004", 1.5f }, { "1.4991", 1.5f }, { "1.502", 1.0f },
        { "1", 1.0f },   { "1.0", 1.0f },    { "2", 1.0f },      { "0.5", 1.0f },
        { "big", 1.0f }, { "nan", 1.0f },    { "inf", 1.0f },    { "-1.5", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        SettingsManager::setValue (constants::uiScaleSettingKey(), c.saved);

        // A new manager for each case, so no scale loaded for an earlier case carries over.
        ScalingManager scaling;
        scaling.loadSavedScale();

        expectScales (scaling, c.scale);
        EXPECT_EQ (savedText(), c.saved); // reading never rewrites the setting
    }
}

TEST_F (ScalingManagerTest, AChosenScaleIsWhereTheNextOpeningStarts)
{
    {
        // This manager ends with the block, so the next one can only learn 1.5 from the saved
        // setting.
        ScalingManager scaling;
        scaling.loadSavedScale();
        scaling.setScale (1.5f);
        expectScales (scaling, 1.5f);
        EXPECT_EQ (savedText(), "1.5");
    }

    ScalingManager next;
    next.loadSavedScale();
    expectScales (next, 1.5f);

    // Going back to the normal size is saved too, as JUCE's text for 1.0.
    next.setScale (1.0f);
    EXPECT_EQ (savedText(), "1");
}
