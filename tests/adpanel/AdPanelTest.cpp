// The panel on its own, with an ad put straight into its back end: what it
// draws and which buttons it offers for each kind of ad.

#include "ads/LocalHttpServer.h"
#include "ads/WebAddress.h"
#include "core/Constants.h"
#include "editor/AdComponent.h"
#include "editor/ExternalOpener.h"
#include "editor/ImageProbes.h"
#include "editor/TextSearch.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using image_probes::colourNear;

namespace
{
const juce::Colour magenta { 0xFFFF00FFu };

struct Ink
{
    int left = -1, right = -1; // first and last column with ink, -1 when none
    double total = 0.0;
    double leftOf (int column) const { return column < 0 ? 0.0 : leftTotals[(size_t) column]; }
    std::vector<double> leftTotals;
};

// Sums the coverage of each column of a band of rows.
Ink inkIn (const juce::Image& image, int top, int bottom)
{
    Ink ink;
    ink.leftTotals.assign ((size_t) image.getWidth() + 1, 0.0);

    for (int x = 0; x < image.getWidth(); ++x)
    {
        double column = 0.0;

        for (int y = top; y < bottom; ++y)
            column += (double) image.getPixelAt (x, y).getFloatAlpha();

        if (column > 0.5)
        {
            if (ink.left < 0)
                ink.left = x;
            ink.right = x;
        }

        ink.total += column;
        ink.leftTotals[(size_t) x + 1] = ink.total;
    }

    return ink;
}

// The copy line as the layout rules draw it: each piece measured in its font,
// the three side by side centred on the card, each drawn with drawText.
juce::Image copyLineDrawnWhole (const juce::Font& copyFont, const juce::Font& highlightFont, const juce::String& copy,
                                const juce::String& highlighted, float scale)
{
    const auto regular = copyFont.withHeight (23.0f);
    const auto bold = highlightFont.withHeight (23.0f);
    const auto split = highlighted.isEmpty() ? 0 : copy.indexOf (highlighted);
    const auto before = copy.substring (0, split);
    const auto after = copy.substring (split + highlighted.length());
    const auto widthOf = [] (const juce::Font& font, const juce::String& text)
    { return (int) std::ceil (font.getStringWidthFloat (text)); };
    const auto wB = widthOf (regular, before), wH = widthOf (bold, highlighted), wA = widthOf (regular, after);
    const auto x0 = 371.0f - (float) (wB + wH + wA) / 2.0f;

    juce::Image image (juce::Image::ARGB, juce::roundToInt (742.0f * scale), juce::roundToInt (446.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::black);
    g.setFont (regular);
    g.drawText (before, (int) x0, 130, wB, 23, juce::Justification::left, false);
    g.setFont (bold);
    g.drawText (highlighted, (int) (x0 + (float) wB), 130, wH, 23, juce::Justification::left, false);
    g.setFont (regular);
    g.drawText (after, (int) (x0 + (float) (wB + wH)), 130, wA, 23, juce::Justification::left, false);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

// Filler words up to about half the length on each side of the highlighted
// part, which the filler never contains.
juce::String copyAround (const juce::String& highlighted, int length)
{
    const juce::String words ("Warm hum for every track. ");
    juce::String half;

    while (half.length() < (length - highlighted.length()) / 2)
        half += words;

    half = half.substring (0, (length - highlighted.length()) / 2);
    const auto copy = half + highlighted + half;
    return copy + juce::String::repeatedString ("x", length - copy.length());
}

class AdPanelTest : public testing_support::TemporaryHomeTest
{
protected:
    // Generous: the suite runs on a shared, busy machine.
    static constexpr int deadlineMs = 10000;

    void SetUp() override
    {
        constants::setViewReportEndpointUrlForTests (server.url ("/view"));
        server.setReply ("/view", { 200, "", "text/plain" });

        readyCount = 0;
        closedCount = 0;
        panel = std::make_unique<AdComponent>();
        panel->onAdReady = [this] { ++readyCount; };
        panel->onAdClosed = [this] { ++closedCount; };
        panel->setBounds (0, 0, 742, 446);
    }

    void TearDown() override
    {
        panel.reset();
        testing_support::pumpFor (20);
        ExternalOpener::setLauncherForTests ({});
        constants::setViewReportEndpointUrlForTests ({});
    }

    // What the back end does once an ad and its image request are back.
    void loadAd (const juce::String& copy, const juce::String& highlighted,
                 const juce::String& link = {}, const juce::String& linkText = {}, juce::Image image = {})
    {
        auto& manager = *panel->adManager;
        manager.adCopy = copy;
        manager.adCopyHighlighted = highlighted;
        manager.linkUrl = link;
        manager.linkButtonText = linkText;
        manager.adImage = image;
        manager.onAdLoaded();
    }

    // Leaves only the copy line in the band of rows it is drawn in.
    void clearArt()
    {
        panel->backgroundImage = {};
        panel->newIconDrawable.reset();
        panel->logoDrawable.reset();
    }

    static juce::Image solidImage (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    std::vector<juce::String> visibleButtons() const
    {
        std::vector<juce::String> ids;
        for (auto* child : panel->getChildren())
            if (child->isVisible())
                ids.push_back (child->getComponentID());
        return ids;
    }

    testing_support::LocalHttpServer server;
    std::unique_ptr<AdComponent> panel;
    int readyCount = 0;
    int closedCount = 0;
};

// The copy line lies in rows 130 to 153 of the design-size panel.
constexpr int copyTop = 125;
constexpr int copyBottom = 158;
constexpr int cardCentre = 371;
} // namespace

TEST_F (AdPanelTest, BeforeAnAdLoadsThePanelDrawsNothingAndOffersNoButton)
{
    panel->resized();
    EXPECT_TRUE (visibleButtons().empty());
    EXPECT_FALSE (image_probes::anyPainted (image_probes::render (*panel), panel->getLocalBounds()));
    EXPECT_EQ (readyCount, 0);
}

TEST_F (AdPanelTest, TheButtonsFollowWhetherTheAdHasALinkAndItsText)
{
    struct Case
    {
        const char* name;
        juce::String link, linkText;
        std::map<juce::String, juce::Rectangle<int>> expected;
    };

    const juce::Rectangle<int> wide { 265, 390, 211, 26 };
    const Case cases[] {
        { "link and text", "https://example.invalid/", "Get it",
          { { "adCloseButtonSmall", { 236, 390, 127, 26 } }, { "adLinkButton", { 378, 390, 127, 26 } } } },
        { "link without text", "https://example.invalid/", "", { { "adCloseButton", wide } } },
        { "text without link", "", "Get it", { { "adCloseButton", wide } } },
        { "neither", "", "", { { "adCloseButton", wide } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        loadAd ("Copy", "", c.link, c.linkText);

        EXPECT_EQ (readyCount, 1);
        EXPECT_TRUE (panel->adShowing);

        const auto visible = visibleButtons();
        EXPECT_EQ (visible.size(), c.expected.size());

        for (const auto& [id, bounds] : c.expected)
        {
            auto* button = panel->findChildWithID (id);
            EXPECT_NE (button, nullptr) << id;

            if (button == nullptr)
                continue;

            EXPECT_TRUE (button->isVisible()) << id;
            EXPECT_EQ (button->getBounds(), bounds) << id;
        }

        if (c.expected.count ("adLinkButton") != 0)
        {
            EXPECT_EQ (panel->linkButton->text, c.linkText);
        }
    }
}

TEST_F (AdPanelTest, TheCardStaysCentredInAPanelOfAnotherSize)
{
    // Half units are cut toward zero: the card starts at (111.5, 3).
    panel->setBounds (0, 0, 745, 449);
    const auto image = solidImage (100, 60, magenta);
    loadAd ("Copy", "", "https://example.invalid/", "Get it", image);

    EXPECT_EQ (panel->smallCloseButton->getBounds(), juce::Rectangle<int> (238, 391, 127, 26));
    EXPECT_EQ (panel->linkButton->getBounds(), juce::Rectangle<int> (380, 391, 127, 26));

    // Resizing again lays the buttons out for the new size.
    panel->setBounds (0, 0, 742, 446);
    EXPECT_EQ (panel->smallCloseButton->getBounds(), juce::Rectangle<int> (236, 390, 127, 26));

    panel->setBounds (0, 0, 745, 449);
    const auto picture = image_probes::render (*panel);
    const juce::Rectangle<int> expectedImage { 322, 228, 100, 60 };
    EXPECT_EQ (image_probes::countPixels (picture, expectedImage, magenta), 100 * 60);
    EXPECT_EQ (image_probes::countPixels (picture, picture.getBounds(), magenta), 100 * 60);

    // The card art starts at the card's truncated origin and nowhere before it.
    EXPECT_FALSE (image_probes::anyPainted (picture, { 0, 0, 111, 449 }));
    EXPECT_TRUE (image_probes::anyPainted (picture, { 111, 3, 1, 443 }));
}

TEST_F (AdPanelTest, TheAdImageIsCentredOnTheCardAtItsNaturalSize)
{
    // Taller than the room below the copy line: nothing scales or clips it.
    const auto image = solidImage (300, 301, magenta);
    loadAd ("Copy", "", {}, {}, image);

    const auto picture = image_probes::render (*panel);
    // Centre (371, 257): the corner is (221, 106.5) cut to 106. The copy line
    // and the close button are drawn over it.
    const juce::Rectangle<int> expected { 221, 106, 300, 301 };
    const auto inside = image_probes::countPixels (picture, expected, magenta);
    EXPECT_GT (inside, 300 * 301 * 9 / 10);
    EXPECT_EQ (image_probes::countPixels (picture, picture.getBounds(), magenta), inside);

    for (const auto corner : { expected.getTopLeft(), expected.getTopRight() - juce::Point<int> (1, 0),
                               expected.getBottomLeft() - juce::Point<int> (0, 1),
                               expected.getBottomRight() - juce::Point<int> (1, 1) })
        EXPECT_EQ (picture.getPixelAt (corner.x, corner.y), magenta) << corner.toString();
}

TEST_F (AdPanelTest, TheButtonFacesUseTheirFillsAndTheLinkHoverIsTheAccentDarkened)
{
    loadAd ("Copy", "", "https://example.invalid/", "Get it");
    const auto picture = image_probes::render (*panel);

    // Left of each button's centred text.
    EXPECT_TRUE (colourNear (picture.getPixelAt (240, 403), juce::Colour (0xFF000000u)));
    EXPECT_TRUE (colourNear (picture.getPixelAt (382, 403), constants::accentColour));

    EXPECT_EQ (AdComponent::hoverColourFor (constants::accentColour), juce::Colour (0xFFC99806u));
    // A colour that is not bright is made brighter instead.
    EXPECT_EQ (AdComponent::hoverColourFor (juce::Colour (0xFF202020u)), juce::Colour (0xFF454545u));

    const std::pair<const juce::Drawable*, juce::Colour> hoverFaces[] {
        { panel->closeButton->hoverDrawable.get(), juce::Colour (0xFF2A2A2Au) },
        { panel->smallCloseButton->hoverDrawable.get(), juce::Colour (0xFF2A2A2Au) },
        { panel->linkButton->hoverDrawable.get(), juce::Colour (0xFFC99806u) },
    };

    for (const auto& [face, colour] : hoverFaces)
    {
        EXPECT_NE (face, nullptr);

        if (face == nullptr)
            continue;

        juce::Image image (juce::Image::ARGB, 127, 26, true);
        juce::Graphics g (image);
        face->draw (g, 1.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 13), colour));
    }
}

TEST_F (AdPanelTest, TheCopyLineIsCentredWhateverPartIsHighlighted)
{
    clearArt();

    const std::pair<juce::String, juce::String> cases[] {
        { "Warm tape for every track", "" },
        { "Warm tape for every track", "tape" },
        { "Warm tape for every track", "Warm" },
        { "Warm tape for every track", "track" },
        { "Warm tape for every track", "Warm tape for every track" },
    };

    for (const auto& [copy, highlighted] : cases)
    {
        SCOPED_TRACE ((copy + " / " + highlighted).toStdString());
        loadAd (copy, highlighted);

        const auto ink = inkIn (image_probes::render (*panel), copyTop, copyBottom);
        EXPECT_GE (ink.left, 0) << "no copy drawn";

        if (ink.left < 0)
            continue;

        EXPECT_NEAR ((ink.left + ink.right + 1) / 2.0, cardCentre, 3.0);
        // One line: nothing above or below its band.
        EXPECT_EQ (inkIn (image_probes::render (*panel), 0, copyTop).left, -1);
        EXPECT_EQ (inkIn (image_probes::render (*panel), copyBottom, 380).left, -1);
    }
}

TEST_F (AdPanelTest, TheFirstOccurrenceOfTheHighlightedPartIsBold)
{
    clearArt();

    loadAd ("mix mix", "");
    const auto plain = inkIn (image_probes::render (*panel), copyTop, copyBottom);

    loadAd ("mix mix", "mix");
    const auto firstBold = inkIn (image_probes::render (*panel), copyTop, copyBottom);

    // Without a highlight both words carry the same ink; the bold first word
    // carries clearly more than the regular second one.
    const auto middle = (firstBold.left + firstBold.right + 1) / 2;
    const auto leftInk = firstBold.leftOf (middle);
    const auto rightInk = firstBold.total - leftInk;
    EXPECT_GT (leftInk, rightInk * 1.15);
    EXPECT_GT (firstBold.total, plain.total * 1.05);

    const auto plainMiddle = (plain.left + plain.right + 1) / 2;
    EXPECT_NEAR (plain.leftOf (plainMiddle), plain.total - plain.leftOf (plainMiddle), plain.total * 0.05);

    // Painting sets both copy fonts to their drawn height, and they keep it.
    EXPECT_EQ (panel->copyFont.getHeight(), 23.0f);
    EXPECT_EQ (panel->highlightFont.getHeight(), 23.0f);
    EXPECT_EQ (panel->buttonFont.getHeight(), 14.0f);
}

TEST_F (AdPanelTest, AHighlightMissingFromTheCopyIsDrawnAfterTheWholeCopy)
{
    clearArt();

    loadAd ("Warm tape", "");
    const auto copyOnly = inkIn (image_probes::render (*panel), copyTop, copyBottom);

    loadAd ("Warm tape", "hiss");
    const auto withMissing = inkIn (image_probes::render (*panel), copyTop, copyBottom);

    // Nothing of the copy is lost: the line only grows.
    EXPECT_GT (withMissing.total, copyOnly.total * 1.2);
    EXPECT_GT (withMissing.right - withMissing.left, copyOnly.right - copyOnly.left);
}

TEST_F (AdPanelTest, TheHighlightIsFoundWithWorkLinearInTheCopyAtEveryLayout)
{
    // A naive search compares 21,000 characters at each of 22,000 starts, at
    // the ad's arrival and again at every resize.
    const auto copy = juce::String::repeatedString ("a", 43000);
    const auto highlighted = juce::String::repeatedString ("a", 21000) + "b";
    const auto bound = 2u * (std::uint64_t) (copy.length() + highlighted.length());

    const auto comparisonsDuring = [] (const std::function<void()>& layout)
    {
        const auto before = TextSearch::comparisonsForTests();
        layout();
        return TextSearch::comparisonsForTests() - before;
    };

    const auto onArrival = comparisonsDuring ([&] { loadAd (copy, highlighted); });
    EXPECT_GT (onArrival, 0u);
    EXPECT_LE (onArrival, bound);

    const auto onResize = comparisonsDuring ([&] { panel->setBounds (0, 0, 800, 500); });
    EXPECT_GT (onResize, 0u);
    EXPECT_LE (onResize, bound);
}

TEST_F (AdPanelTest, AnEmptyCopyDrawsNoTextButTheRestOfTheCard)
{
    panel->backgroundImage = {};
    loadAd ("", "");

    const auto picture = image_probes::render (*panel);
    EXPECT_EQ (inkIn (picture, copyTop, copyBottom).left, -1);
    EXPECT_TRUE (image_probes::anyPainted (picture, { 150, 40, 71, 71 }));  // badge
    EXPECT_TRUE (image_probes::anyPainted (picture, { 303, 60, 136, 30 })); // logo
    EXPECT_TRUE (image_probes::anyPainted (picture, { 265, 390, 211, 26 })); // close
}

TEST_F (AdPanelTest, ClosingReportsOnceAndLeavesAnEmptyPanel)
{
    struct Case
    {
        const char* name;
        bool withLink; // the narrow close button beside the link, or the wide one alone
        int clicks;
        bool secondClickAfterTheReport; // the first report has reached the server by then
    };

    // The owner hides the panel only at its next poll: until then a close
    // button can be clicked again.
    const Case cases[] {
        { "one click on the narrow button", true, 1, false },
        { "one click on the wide button", false, 1, false },
        { "a second click at once", true, 2, false },
        { "a second click after the report arrived", true, 2, true },
        { "a second click on the wide button after the report arrived", false, 2, true },
    };

    // A failed step ends its own row only.
    const auto checkRow = [this] (const Case& c)
    {
        SetUp();
        panel->adManager->adPublicId = "ad-7";
        loadAd ("Copy", "", c.withLink ? "https://example.invalid/" : "", c.withLink ? "Get it" : "");
        auto* close = c.withLink ? panel->smallCloseButton.get() : panel->closeButton.get();
        const auto bounds = close->getBounds();

        const auto reportsBefore = server.requestsTo ("/view").size();
        const auto reported = [&] { return server.requestsTo ("/view").size() > reportsBefore; };

        close->clicked();
        EXPECT_EQ (closedCount, 1);
        EXPECT_FALSE (panel->adShowing);

        for (int click = 1; click < c.clicks; ++click)
        {
            if (c.secondClickAfterTheReport)
            {
                ASSERT_TRUE (testing_support::pumpUntil (reported, deadlineMs)) << "no view report";
            }

            close->clicked();
        }

        // Every report comes from the manager's one report worker, the last
        // one a click started: once that has ended, nothing more is on its way.
        ASSERT_TRUE (testing_support::pumpUntil (reported, deadlineMs)) << "no view report";
        auto& manager = *panel->adManager;
        ASSERT_NE (manager.viewFetcher, nullptr);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! manager.viewFetcher->isThreadRunning(); }, deadlineMs))
            << "the report worker never ended";

        const auto reports = server.requestsTo ("/view");
        ASSERT_EQ (reports.size(), reportsBefore + 1);
        EXPECT_TRUE (juce::String (reports.back().body).startsWith ("ad=ad-7&")) << reports.back().body;
        EXPECT_EQ (closedCount, 1);

        // The panel itself draws nothing more and lays nothing out; the buttons
        // keep their state until the owner hides the whole panel.
        EXPECT_FALSE (image_probes::anyPainted (image_probes::render (*panel), { 0, 0, 742, 385 }));
        panel->setBounds (0, 0, 800, 500);
        EXPECT_EQ (close->getBounds(), bounds);
        EXPECT_TRUE (close->isVisible());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        checkRow (c);
    }
}

TEST_F (AdPanelTest, TheCopyLineIsDrawnAsTheWholeLineWouldBeWhateverItsLength)
{
    struct Case
    {
        const char* name;
        juce::String copy, highlighted;
        float scale;
    };

    // The reply cap lets a copy of some 60,000 characters through: far wider
    // than the panel, which shows the middle of the line.
    const Case cases[] {
        { "a short copy", "Warm tape hiss for every track", "tape hiss", 1.0f },
        { "a short copy at 1.5", "Warm tape hiss for every track", "tape hiss", 1.5f },
        { "60,000 characters", copyAround ("tape hiss", 60000), "tape hiss", 1.0f },
        { "60,000 characters at 1.5", copyAround ("tape hiss", 60000), "tape hiss", 1.5f },
        { "60,000 characters, nothing bold", copyAround ("tape hiss", 60000), "", 1.0f },
    };

    clearArt();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadAd (c.copy, c.highlighted);

        const auto picture = image_probes::render (*panel, c.scale);
        const auto expected = copyLineDrawnWhole (panel->copyFont, panel->highlightFont, c.copy, c.highlighted, c.scale);
        const auto band = juce::Rectangle<int> (0, copyTop, 742, copyBottom - copyTop) * c.scale;
        EXPECT_EQ (differingPixels (picture, expected, band), 0);

        // A line wider than the panel reaches both of its edges (give or take
        // a space).
        const auto ink = inkIn (picture, band.getY(), band.getBottom());
        EXPECT_GE (ink.left, 0) << "no copy drawn";

        if (ink.left < 0)
            continue;

        if (c.copy.length() > 1000)
        {
            EXPECT_LT (ink.left, 20);
            EXPECT_GT (ink.right, picture.getWidth() - 20);
        }
    }
}

TEST_F (AdPanelTest, TheLinkButtonOpensOnlyWebAddresses)
{
    juce::StringArray launched;
    ExternalOpener::setLauncherForTests ([&launched] (const juce::StringArray& arguments)
    {
        launched.add (arguments.joinIntoString ("|"));
        return true;
    });

    // The opener gets the link as JUCE writes it, parameters encoded: an 'a'
    // stays one byte there, an emoji becomes twelve.
    const juce::String page ("https://example.invalid/?q=");
    const auto longest = page + juce::String::repeatedString ("a", WebAddress::maxBytes - page.length());
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");

    const std::pair<juce::String, juce::String> cases[] {
        { "https://example.invalid/offer?x=1", "xdg-open|https://example.invalid/offer?x=1" },
        { "http://example.invalid/", "xdg-open|http://example.invalid/" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "https://", "" },
        { "https://example.invalid/\nfile:///etc/passwd", "" },
        { "http:///etc/passwd", "" },
        { longest, "xdg-open|" + longest },
        { longest + "a", "" },
        { page + juce::String::repeatedString (emoji, 1000), "" },
        { page + juce::String::repeatedString (emoji, 15000), "" },
    };

    for (const auto& [link, expected] : cases)
    {
        SCOPED_TRACE (link.substring (0, 80).toStdString());
        SetUp();
        launched.clear();
        // Straight into the back end, past its own check of the reply.
        loadAd ("Copy", "", link, "Get it");
        panel->linkButton->clicked();

        EXPECT_EQ (launched.joinIntoString (","), expected);
        EXPECT_TRUE (panel->adShowing);
        EXPECT_EQ (closedCount, 0);
    }
}
