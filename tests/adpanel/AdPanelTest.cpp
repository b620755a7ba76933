// The panel on its own, with an ad put straight into its back end: what it
// draws and which buttons it offers for each kind of ad.

#include "core/Constants.h"
#include "editor/AdComponent.h"
#include "editor/ExternalOpener.h"
#include "editor/ImageProbes.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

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

class AdPanelTest : public testing_support::TemporaryHomeTest
{
protected:
    void SetUp() override
    {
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
            ASSERT_NE (button, nullptr);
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
        ASSERT_NE (face, nullptr);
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
        ASSERT_GE (ink.left, 0);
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
    loadAd ("Copy", "", "https://example.invalid/", "Get it");
    auto* smallClose = panel->smallCloseButton.get();

    smallClose->clicked();
    EXPECT_EQ (closedCount, 1);
    EXPECT_FALSE (panel->adShowing);

    // The panel itself draws nothing more and lays nothing out; the buttons
    // keep their state until the owner hides the whole panel.
    EXPECT_FALSE (image_probes::anyPainted (image_probes::render (*panel), { 0, 0, 742, 385 }));
    panel->setBounds (0, 0, 800, 500);
    EXPECT_EQ (smallClose->getBounds(), juce::Rectangle<int> (236, 390, 127, 26));
    EXPECT_TRUE (smallClose->isVisible());
}

TEST_F (AdPanelTest, TheLinkButtonOpensOnlyWebAddresses)
{
    juce::StringArray launched;
    ExternalOpener::setLauncherForTests ([&launched] (const juce::StringArray& arguments)
    {
        launched.add (arguments.joinIntoString ("|"));
        return true;
    });

    const std::pair<juce::String, juce::String> cases[] {
        { "https://example.invalid/offer?x=1", "xdg-open|https://example.invalid/offer?x=1" },
        { "http://example.invalid/", "xdg-open|http://example.invalid/" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "https://", "" },
    };

    for (const auto& [link, expected] : cases)
    {
        SCOPED_TRACE (link.toStdString());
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
