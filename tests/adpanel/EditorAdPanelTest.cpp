// The panel inside the real editor, against a local ad server: what the user
// sees from the moment the editor opens until the ad is closed, and that no
// failure of the server leaves the editor unusable.

#include "EditorAdFixture.h"

#include "editor/ImageProbes.h"

#include <chrono>

using Behaviour = testing_support::LocalHttpServer::Behaviour;
using Reply = testing_support::LocalHttpServer::Reply;

namespace
{
class EditorAdPanelTest : public EditorAdFixture
{
};
} // namespace

TEST_F (EditorAdPanelTest, AnArrivingAdCoversTheScreenUntilItIsClosedAndIsReportedOnce)
{
    server.setReply ("/ad", { 200, adReply (true) });
    serveImage();
    openEditor();

    ASSERT_TRUE (waitFor ([this] { return panelUp(); })) << "the panel never came up";
    EXPECT_EQ (server.requestsTo ("/ad").size(), 1u);
    EXPECT_EQ (server.requestsTo ("/image").size(), 1u);
    EXPECT_TRUE (processor->adVisible.load());
    EXPECT_TRUE (panel().adManager->adImage.isValid());

    // The splash backdrop stands directly behind the panel.
    EXPECT_TRUE (root().splash->isVisible());
    EXPECT_EQ (root().getIndexOfChildComponent (root().splash.get()) + 1,
               root().getIndexOfChildComponent (&panel()));

    window->click (centreOf (*panel().smallCloseButton));

    ASSERT_TRUE (waitFor ([this] { return screenUp(); })) << "the screen never came back";
    EXPECT_FALSE (processor->adVisible.load());
    ASSERT_TRUE (waitFor ([this] { return ! server.requestsTo ("/view").empty(); })) << "no view report";

    // Nothing else follows: one report, no second ad.
    testing_support::pumpFor (200);
    const auto reports = server.requestsTo ("/view");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].method, "POST");
    EXPECT_TRUE (juce::String (reports[0].body).startsWith ("ad=ad-7&")) << reports[0].body;
    EXPECT_EQ (server.requestsTo ("/ad").size(), 1u);
    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (EditorAdPanelTest, TheLinkButtonHandsTheLinkToTheOpenerAndLeavesThePanelUp)
{
    server.setReply ("/ad", { 200, adReply (true) });
    serveImage();
    openEditor();
    ASSERT_TRUE (waitFor ([this] { return panelUp(); })) << "the panel never came up";

    // Under the pointer the link face takes the darker accent.
    window->moveTo (centreOf (*panel().linkButton));
    EXPECT_TRUE (image_probes::colourNear (image_probes::render (*editor).getPixelAt (382, 403),
                                           juce::Colour (0xFFC99806u)));

    window->click (centreOf (*panel().linkButton));
    ASSERT_TRUE (waitFor ([this] { return ! launched.isEmpty(); })) << "the link was not opened";
    EXPECT_EQ (launched, juce::StringArray ("xdg-open|https://example.invalid/offer"));

    testing_support::pumpFor (200);
    EXPECT_TRUE (panelUp());
    EXPECT_TRUE (processor->adVisible.load());
    EXPECT_TRUE (server.requestsTo ("/view").empty());

    // Closing afterwards still reports the view, once.
    window->click (centreOf (*panel().smallCloseButton));
    ASSERT_TRUE (waitFor ([this] { return screenUp(); })) << "the screen never came back";
    ASSERT_TRUE (waitFor ([this] { return ! server.requestsTo ("/view").empty(); })) << "no view report";
    testing_support::pumpFor (200);
    EXPECT_EQ (server.requestsTo ("/view").size(), 1u);
    EXPECT_EQ (launched.size(), 1);
}

TEST_F (EditorAdPanelTest, AnAdWhoseImageFailsIsShownWithItsTextAndClosesNormally)
{
    const std::pair<const char*, Reply> images[] {
        { "image not found", { 404, "", "text/plain" } },
        { "image not a picture", { 200, "plain words", "image/png" } },
    };

    // A failed step ends its own row only; the editor closes either way.
    const auto checkRow = [this] (const Reply& image)
    {
        const auto reportsBefore = server.requestsTo ("/view").size();
        server.setReply ("/ad", { 200, adReply (false) });
        server.setReply ("/image", image);
        openEditor();

        ASSERT_TRUE (waitFor ([this] { return panelUp(); })) << "the panel never came up";
        EXPECT_FALSE (panel().adManager->adImage.isValid());
        EXPECT_EQ (panel().adManager->adCopy, "Warm tape hiss for every track");

        // Without a link the one wide close button is offered.
        EXPECT_TRUE (panel().closeButton->isVisible());
        EXPECT_FALSE (panel().linkButton->isVisible());
        window->click (centreOf (*panel().closeButton));

        ASSERT_TRUE (waitFor ([this] { return screenUp(); })) << "the screen never came back";
        ASSERT_TRUE (waitFor ([&] { return server.requestsTo ("/view").size() > reportsBefore; }));
    };

    for (const auto& [name, image] : images)
    {
        SCOPED_TRACE (name);
        checkRow (image);
        closeEditor();
    }

    EXPECT_EQ (server.requestsTo ("/view").size(), 2u);
}

TEST_F (EditorAdPanelTest, AnAdWhoseLinkIsNoSingleWebPageOffersTheCloseButtonAlone)
{
    std::string emojiQuery ("https://example.invalid/?q=");

    for (int i = 0; i < 15000; ++i)
        emojiQuery += "\xf0\x9f\x98\x80";

    // As they stand in the reply's JSON.
    const std::pair<const char*, std::string> links[] {
        { "a local file", "file:///etc/passwd" },
        { "a second line", R"(https://example.invalid/\nfile:///etc/passwd)" },
        { "no host", "http:///etc/passwd" },
        { "too long to hand to the opener", emojiQuery },
    };

    // A failed step ends its own row only; the editor closes either way.
    const auto checkRow = [this] (const std::string& link)
    {
        server.setReply ("/ad", { 200, R"({"ad_public_id":"ad-7","ad_copy":"Warm tape hiss for every track",)"
                                       R"("link_url":")" + link + R"(","link_button_text":"Learn more"})" });
        openEditor();

        ASSERT_TRUE (waitFor ([this] { return panelUp(); })) << "the panel never came up";
        EXPECT_TRUE (panel().closeButton->isVisible());
        EXPECT_FALSE (panel().smallCloseButton->isVisible());
        EXPECT_FALSE (panel().linkButton->isVisible());
    };

    for (const auto& [name, link] : links)
    {
        SCOPED_TRACE (name);
        checkRow (link);
        closeEditor();
    }

    EXPECT_TRUE (launched.isEmpty());
}

TEST_F (EditorAdPanelTest, NoAdLeavesTheScreenAndInformationBarInPlace)
{
    struct Case
    {
        const char* name;
        juce::String endpoint; // empty: the local server
        Reply reply;
        bool flagLeftSetByAnEarlierEditor;
    };

    // Port 9 on this machine: nothing listens there.
    const juce::String nobodyThere = "http://127.0.0.1:9/ad";

    const Case cases[] {
        { "server not running", nobodyThere, {}, false },
        { "not found", {}, { 404, "", "text/plain" }, false },
        { "not JSON", {}, { 200, "<html>no ads</html>", "text/html" }, false },
        { "empty object", {}, { 200, "{}" }, false },
        { "a JSON array", {}, { 200, "[1, 2]" }, false },
        // Read on the message thread; a parser that recursed once per bracket
        // would take the host down with it.
        { "65,000 brackets after a zero byte", {}, { 200, std::string ("[-\r\0,", 5) + std::string (65000, '[') }, false },
        // An editor closed with its ad up left the processor's flag set.
        { "server not running after a closed ad", nobodyThere, {}, true },
    };

    // A failed step ends its own row only; the editor closes either way.
    const auto checkRow = [this] (const Case& c)
    {
        constants::setAdEndpointUrlForTests (c.endpoint.isEmpty() ? server.url ("/ad") : c.endpoint);
        server.setReply ("/ad", c.reply);
        processor->adVisible = c.flagLeftSetByAnEarlierEditor;

        openEditor();
        auto& manager = *panel().adManager;
        ASSERT_NE (manager.adFetcher, nullptr) << "no ad was requested";
        ASSERT_TRUE (waitFor ([&] { return ! manager.adFetcher->isThreadRunning(); })) << "the request never ended";
        ASSERT_TRUE (waitFor ([this] { return screenUp(); })) << "the screen never showed";

        // Its reply, whatever it was, has been handled by now, and changes nothing.
        testing_support::pumpFor (100);
        EXPECT_TRUE (screenUp());
        EXPECT_FALSE (processor->adVisible.load());
        EXPECT_FALSE (panel().adShowing);
        EXPECT_EQ (manager.imageFetcher, nullptr);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        checkRow (c);
        closeEditor();
    }

    EXPECT_TRUE (server.requestsTo ("/image").empty());
    EXPECT_TRUE (server.requestsTo ("/view").empty());
}

TEST_F (EditorAdPanelTest, ClosingTheEditorWhileTheServerStallsReturnsPromptly)
{
    struct Case
    {
        const char* name;
        Reply ad, image;
        const char* stalledPath;
    };

    const Reply stall { 200, "", "application/json", Behaviour::stall };
    const Case cases[] {
        { "ad request", stall, {}, "/ad" },
        { "image request", { 200, adReply (true) }, stall, "/image" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setReply ("/ad", c.ad);
        server.setReply ("/image", c.image);
        const auto before = server.requestsTo (c.stalledPath).size();

        openEditor();

        if (! waitFor ([&] { return server.requestsTo (c.stalledPath).size() > before; }))
        {
            ADD_FAILURE() << "the request never reached the server";
            closeEditor();
            continue;
        }

        const auto start = std::chrono::steady_clock::now();
        closeEditor();
        const auto elapsed = std::chrono::steady_clock::now() - start;

        EXPECT_LT (elapsed, std::chrono::seconds (5));
    }
}

// The picture repeats one refinement scan 220,000 times over, which would take
// libjpeg minutes: closing the editor must not wait for that on the message
// thread.
TEST_F (EditorAdPanelTest, ClosingTheEditorWhileItsPictureIsDecodedTakesUnderASecond)
{
    server.setReply ("/ad", { 200, adReply (true) });
    server.setReply ("/image", { 200, testing_support::jpegRepeatingARefinementScan (2048, 2048, AsyncImageFetcher::maxImageBytes),
                                 "image/jpeg" });
    const auto decodesBefore = AsyncImageFetcher::decodesBegunForTests();
    openEditor();

    ASSERT_TRUE (waitFor ([&] { return AsyncImageFetcher::decodesBegunForTests() > decodesBefore; }))
        << "the picture never reached its decode";

    const auto start = std::chrono::steady_clock::now();
    closeEditor();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));
}
