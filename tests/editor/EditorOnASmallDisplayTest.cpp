#include "EditorHarness.h"
#include "SmallDisplay.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// The editor on a display of 1024 x 768, where it fits at UI scale 1.0 only.
class EditorOnASmallDisplayTest : public testing_support::TemporaryHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (small_display::isInUse());
    }
};
} // namespace

TEST_F (EditorOnASmallDisplayTest, TheDelayedScaleCheckSettlesAtTheDesignSizeWhereTheLargerOneDoesNotFit)
{
    const editor_harness::DelayedScaleCase cases[] = {
        { "opened on this display", 0.0f, 742, 446 },
        // Opened on a larger display, where 1.5 fitted.
        { "opened at 1.5 elsewhere and shown here", 1.5f, 1113, 669 },
    };

    for (const auto& c : cases)
        editor_harness::expectDelayedScaleCheckSettles (c, 742, 446, 1.0f);
}
