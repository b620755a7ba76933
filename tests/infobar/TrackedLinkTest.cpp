/*
 * Checks makeTrackedLink and openTrackedLink. The link is the tracked address with three query
 * parameters in a fixed order, and the third carries the caller's text escaped. Opening it hands
 * "xdg-open" that address as the second argument. SetUp swaps the launcher for a lambda that
 * records each argument list and reports success, so no process starts; TearDown puts the default
 * launcher back.
 */
#include "MenuItems.h"
#include "core/Constants.h"
#include "editor/ExternalOpener.h"
#include "editor/TrackedLink.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class TrackedLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExternalOpener::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            return true;
        });
    }

    void TearDown() override { ExternalOpener::setLauncherForTests ({}); }

    // The expected address is joined from the constants. Only the third value comes from the
    // caller, and it is escaped with addEscapeChars in parameter mode.
    static juce::String expectedAddress (const juce::String& value)
    {
        using namespace constants;
        return trackedLinkAddress() + "?" + trackedLinkParam1Name() + "=" + trackedLinkParam1Value()
             + "&" + trackedLinkParam2Name() + "=" + trackedLinkParam2Value()
             + "&" + trackedLinkParam3Name() + "=" + juce::URL::addEscapeChars (value, true);
    }

    std::vector<juce::StringArray> launches;
};
} // namespace

TEST_F (TrackedLinkTest, TheThreeParametersFollowTheAddressInOrder)
{
    const auto url = makeTrackedLink ("infobar");

    EXPECT_EQ (url.getParameterNames(), menu_items::texts ({ constants::trackedLinkParam1Name(),
                                                             constants::trackedLinkParam2Name(),
                                                             constants::trackedLinkParam3Name() }));
    EXPECT_EQ (url.getParameterValues(), menu_items::texts ({ constants::trackedLinkParam1Value(),
                                                              constants::trackedLinkParam2Value(),
                                                              "infobar" }));
    EXPECT_EQ (url.toString (true), expectedAddress ("infobar"));
}

TEST_F (TrackedLinkTest, OpensThePageInTheBrowserThroughTheOpener)
{
    openTrackedLink (constants::infobarLinkValue());

    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], menu_items::texts ({ "xdg-open", expectedAddress (constants::infobarLinkValue()) }));
}

// An empty value leaves the link ending in the bare third name with no "=", and juce::URL still
// reads it as a third parameter whose value is empty.
TEST_F (TrackedLinkTest, AnEmptyValueStillSendsTheThirdParameter)
{
    openTrackedLink ({});

    ASSERT_EQ (launches.size(), 1u);
    EXPECT_TRUE (launches[0][1].endsWith ("&" + constants::trackedLinkParam3Name())) << launches[0][1];
    const juce::URL opened (launches[0][1]);
    EXPECT_EQ (opened.getParameterNames()[2], constants::trackedLinkParam3Name());
    EXPECT_EQ (opened.getParameterValues()[2], "");
}

// Nothing remembers a link already opened, so each call launches again with the same arguments.
TEST_F (TrackedLinkTest, TwoCallsOpenThePageTwice)
{
    openTrackedLink ("a");
    openTrackedLink ("a");

    ASSERT_EQ (launches.size(), 2u);
    EXPECT_EQ (launches[0], launches[1]);
}

// The "&", space and "#" in the text are escaped, so the parsed link still has exactly three
// parameters, and the third holds the whole text unchanged.
TEST_F (TrackedLinkTest, TheCallersTextCannotAddParametersOfItsOwn)
{
    const juce::String value ("x&utm_source=evil #frag");
    openTrackedLink (value);

    ASSERT_EQ (launches.size(), 1u);
    const juce::URL opened (launches[0][1]);
    EXPECT_EQ (opened.getParameterNames().size(), 3);
    EXPECT_EQ (opened.getParameterValues()[2], value);
}
