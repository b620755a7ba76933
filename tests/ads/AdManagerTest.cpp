/*
 * Runs AdManager against a local HTTP server, and a TLS proxy in front of it, to check several
 * things: what it sends, which replies become an ad, which link and image addresses it keeps,
 * which redirects it follows, and how it behaves when it is destroyed or replaced mid-request.
 * SetUp points the ad and view-report endpoints at the server and builds a manager whose
 * onAdLoaded bumps a counter shared with the fixture. Replies are handled on the message loop, so
 * tests drive it with pumpUntil or pumpFor before checking. The table-driven tests build a fresh
 * manager for each row, so no fetcher or field carries over between rows.
 */
#include "ConnectionCounter.h"
#include "LocalHttpServer.h"
#include "LocalTlsProxy.h"
#include "TestImages.h"

#include "ads/AdManager.h"
#include "ads/CurlWebStream.h"
#include "ads/WebAddress.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

using testing_support::LocalHttpServer;
using Behaviour = LocalHttpServer::Behaviour;
using Reply = LocalHttpServer::Reply;

namespace
{
// Members are built in declaration order, so the server exists before the TLS proxy reads its port
// number.
class AdManagerTest : public testing_support::TemporaryHomeTest
{
protected:
    // Sets the test CA file and both endpoints before building the manager. The empty 200 on /view
    // gives any test that registers a view an answer, unless that test sets a stall.
    void SetUp() override
    {
        CurlWebStream::setExtraCaFileForTests (tls.certificateFile());
        constants::setAdEndpointUrlForTests (server.url ("/ad"));
        constants::setViewReportEndpointUrlForTests (server.url ("/view"));
        server.setReply ("/view", { 200, "" });
        makeManager();
    }

    // Destroys the manager first, so its workers end and any posted handlers are dropped while the
    // test endpoints and CA file still hold. The short pump lets messages posted during
    // destruction run before the settings are restored.
    void TearDown() override
    {
        manager.reset();
        testing_support::pumpFor (20);
        constants::setAdEndpointUrlForTests ({});
        constants::setViewReportEndpointUrlForTests ({});
        CurlWebStream::setExtraCaFileForTests ({});
    }

    // Replacing the unique_ptr destroys any previous manager. The lambda copies the shared_ptr, so
    // the callback and the fixture share one counter, and a test resetting *loadedCount is seen by
    // later callbacks.
    void makeManager()
    {
        manager = std::make_unique<AdManager>();
        manager->onAdLoaded = [count = loadedCount] { ++*count; };
    }

    // The setting the manager sends as the installation parameter; one test blanks it to check
    // that nothing is sent.
    static juce::String installationId() { return SettingsManager::getValue (constants::instanceSettingKey()); }

    // publicId goes in as raw JSON text: the default "\"ad-7\"" gives a string, while "42" gives a
    // JSON number.
    std::string adReply (const std::string& imagePath, const std::string& publicId = "\"ad-7\"") const
    {
        return adReplyWithImageAt (server.url (imagePath), publicId);
    }

    // The image address is pasted in unescaped, which is enough for the server and proxy URLs
    // these tests pass.
    static std::string adReplyWithImageAt (const juce::String& imageUrl, const std::string& publicId = "\"ad-7\"")
    {
        return R"({"ad_public_id":)" + publicId + R"(,"ad_copy":"Try the filter","ad_copy_highlighted":"filter",)"
               R"("image_url":")" + imageUrl.toStdString() + R"(","link_url":"https://example.invalid/",)"
               R"("link_button_text":"More"})";
    }

    // Runs the ad request and its image request to the end.
    bool loadAd()
    {
        // loadedCount rises whenever onAdLoaded fires, including when the image then fails, so
        // this returns true for ads without a usable image.
        manager->fetchAdvertisement();
        return testing_support::pumpUntil ([this] { return *loadedCount > 0; });
    }

    // Sends the ad request and waits until its reply has been handled,
    // whatever it was.
    void requestAdAndWait()
    {
        // Counts earlier /ad requests, so the check at the end proves this call sent exactly one,
        // whatever earlier rows did.
        const auto before = server.requestsTo ("/ad").size();
        manager->fetchAdvertisement();
        // An ASSERT here returns only from this helper; the calling test goes on with its own
        // checks.
        ASSERT_NE (manager->adFetcher, nullptr);
        // The worker's thread ending means the reply was read, but its handler is posted to the
        // message loop; the extra pump lets it run.
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! manager->adFetcher->isThreadRunning(); }));
        testing_support::pumpFor (100);
        EXPECT_EQ (server.requestsTo ("/ad").size(), before + 1);
    }

    // A reply with the given status, an empty plain-text body and normal behaviour, carrying the
    // target address in its last field; 302 unless a row asks for 307 or 308.
    static Reply redirectTo (const juce::String& address, int status = 302)
    {
        return { status, "", "text/plain", Behaviour::reply, true, address.toStdString() };
    }

    LocalHttpServer server;
    // The same server over https.
    testing_support::LocalTlsProxy tls { server.portNumber() };
    // Stands where a forbidden redirect would lead (another protocol, or plain
    // http after https): nothing may reach it.
    testing_support::ConnectionCounter otherProtocol;
    // Held by pointer so tests can destroy the manager mid-request with reset.
    std::unique_ptr<AdManager> manager;
    // Starts at zero; tables reset it before each row.
    std::shared_ptr<int> loadedCount = std::make_shared<int> (0);
};

// nested (3) gives "[[[]]]": depth levels of arrays, innermost empty.
std::string nested (int depth)
{
    return std::string (size_t (depth), '[') + std::string (size_t (depth), ']');
}

// A JSON string of the text: quotes and backslashes escaped, and controls,
// which JSON takes only escaped; the rest as it stands.
std::string jsonString (const juce::String& text)
{
    std::string json ("\"");

    for (const auto character : text)
    {
        if (character == '"' || character == '\\')
            json += std::string ("\\") + (char) character;
        else if (character < 0x20 || (character >= 0x7f && character <= 0x9f))
            json += juce::String::formatted ("\\u%04x", (int) character).toStdString();
        else
            json += juce::String::charToString (character).toStdString();
    }

    return json + "\"";
}

juce::String repeated (const juce::String& piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// Four UTF-8 bytes making one character; repeated below to make addresses whose encoded size grows
// much faster than their character count.
const juce::String emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");

// Little-endian, behind its byte-order mark.
std::string utf16 (const std::u16string& text)
{
    // Each UTF-16 unit is written low byte first; "AB" gives FF FE 41 00 42 00.
    std::string bytes ("\xFF\xFE");

    for (const auto unit : text)
    {
        bytes += static_cast<char> (unit & 0xff);
        bytes += static_cast<char> (unit >> 8);
    }

    return bytes;
}
} // namespace

// Loads an ad, reports its view, then checks the server's log in order: the ad POST, the image
// GET, and the view POST.
TEST_F (AdManagerTest, TheRequestsCarryTheirParametersInPostBodies)
{
    // The id is passed as the JSON number 42, so the view body below shows it sent back as the
    // text "42".
    server.setReply ("/ad", { 200, adReply ("/image", "42") });
    server.setReply ("/image", { 200, testing_support::pngBytes (4, 4, juce::Colours::green), "image/png" });
    ASSERT_TRUE (loadAd());
    manager->registerAdView();
    // registerAdView returns before its request goes out; wait until the server has logged it.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! server.requestsTo ("/view").empty(); }));

    // The identifier is escaped as JUCE escapes URL parameters, matching the form-encoded bodies.
    const auto id = juce::URL::addEscapeChars (installationId(), true).toStdString();

    struct Expected { std::string path, method, query, body; };
    const Expected expected[] {
        { "/ad",    "POST", "", "product=" + constants::productId().toStdString() + "&installation=" + id },
        { "/image", "GET",  "", "" },
        { "/view",  "POST", "", "ad=42&installation=" + id },
    };

    const auto seen = server.requests();
    // Exactly three requests: nothing was retried or sent twice.
    ASSERT_EQ (seen.size(), std::size (expected));

    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE (expected[i].path);
        EXPECT_EQ (seen[i].path, expected[i].path);
        EXPECT_EQ (seen[i].method, expected[i].method);
        EXPECT_EQ (seen[i].query, expected[i].query);
        EXPECT_EQ (seen[i].body, expected[i].body);
    }

    EXPECT_EQ (manager->adPublicId, "42");
    EXPECT_EQ (manager->adCopy, "Try the filter");
    EXPECT_EQ (manager->adCopyHighlighted, "filter");
    EXPECT_EQ (manager->imageUrl, server.url ("/image"));
    EXPECT_EQ (manager->linkUrl, "https://example.invalid/");
    EXPECT_EQ (manager->linkButtonText, "More");
    // A width of 4 shows the PNG bytes were decoded, not just received.
    EXPECT_EQ (manager->adImage.getWidth(), 4);
    EXPECT_EQ (*loadedCount, 1);
}

// With the identifier blanked, neither call may start a worker; the pump then confirms that no
// request reached the server late.
TEST_F (AdManagerTest, WithoutAnInstallationIdentifierNothingIsSent)
{
    server.setReply ("/ad", { 200, adReply ("/image") });
    SettingsManager::setValue (constants::instanceSettingKey(), "");

    manager->fetchAdvertisement();
    EXPECT_EQ (manager->adFetcher, nullptr);

    // Even with an ad at hand, the view report needs the identifier too.
    manager->adPublicId = "ad-7";
    manager->registerAdView();
    EXPECT_EQ (manager->viewFetcher, nullptr);

    testing_support::pumpFor (200);
    EXPECT_TRUE (server.requests().empty());
}

// The reply lacks both public id and image address, yet it still counts as a loaded ad with its
// copy.
TEST_F (AdManagerTest, AnAdWithoutPublicIdIsShownButNotReported)
{
    server.setReply ("/ad", { 200, R"({"ad_copy":"Copy only"})" });
    ASSERT_TRUE (loadAd());
    EXPECT_EQ (manager->adCopy, "Copy only");
    EXPECT_FALSE (manager->adImage.isValid()); // an empty image address fails

    manager->registerAdView();
    testing_support::pumpFor (200);
    EXPECT_TRUE (server.requestsTo ("/view").empty());
}

TEST_F (AdManagerTest, RepliesThatAreNotAnAdLeaveThePanelWithoutAnAd)
{
    // The copy alone is maxReplyBytes long, so the whole reply, with its braces and key, is over
    // the limit.
    const std::string big = R"({"ad_copy":")" + std::string (size_t (CancellableWebStream::maxReplyBytes), 'x') + R"("})";

    struct Case
    {
        const char* name;
        Reply reply;
        // Rows with this set use the https endpoint, so a redirect to plain http would be a
        // downgrade.
        bool overTls = false; // the ad endpoint is https
    };

    // Every row must leave the manager with no image fetcher, no load, and empty copy. In the
    // one-level-too-deep row, the outer object is one level, and nested (maxReplyNesting) adds
    // that many more, giving the limit plus one.
    const Case cases[] {
        { "empty text",             { 200, "" } },
        { "array",                  { 200, "[]" } },
        { "null",                   { 200, "null" } },
        { "number",                 { 200, "42" } },
        { "string",                 { 200, "\"an ad\"" } },
        { "empty object",           { 200, "{}" } },
        { "plain text",             { 200, "no ads today", "text/plain" } },
        { "ad with status 404",     { 404, adReply ("/image") } },
        { "ad with status 500",     { 500, adReply ("/image") } },
        { "ad with status 204",     { 204, "" } },
        { "ad cut off mid-body",    { 200, adReply ("/image"), "application/json", Behaviour::closeMidBody } },
        { "longer than the limit",  { 200, big } },
        // Recursing once per level, a parser would run out of stack.
        { "nested deeply",          { 200, nested (32000) } },
        { "nested one level too deep", { 200, R"({"ad_copy":"x","extra":)" + nested (AdManager::maxReplyNesting) + "}" } },
        { "nesting behind a quote in single quotes", { 200, "['\"'," + std::string (60000, '[') } },
        // A minus sign takes the next character for a digit in JUCE's
        // parser, whatever it is: a zero byte, a quote.
        { "65,000 brackets after a zero byte", { 200, std::string ("[-\r\0,", 5) + std::string (65000, '[') } },
        { "65,000 brackets after a minus and a quote", { 200, "[-\"," + std::string (65000, '[') } },
        { "UTF-16 brackets after a zero", { 200, utf16 (std::u16string (u"[-\0,", 4) + std::u16string (8000, u'[')) } },
        // Text that JSON cannot hold, around an ad that would otherwise load.
        { "an ad followed by a zero byte", { 200, adReply ("/image") + std::string ("\0garbage", 8) } },
        { "an ad with a zero byte between keys",
                                    { 200, std::string (R"({"ad_copy":"x",)") + std::string (1, '\0') + R"("ad_public_id":"y"})" } },
        { "an ad with a form feed between keys", { 200, R"({"ad_copy":"x",)" "\f" R"("ad_public_id":"y"})" } },
        { "an ad behind a control character", { 200, "\x04" + adReply ("/image") } },
        { "an ad in Latin-1",       { 200, "{\"ad_copy\":\"Caf\xE9 filter\"}" } },
        { "an ad followed by an overlong zero", { 200, adReply ("/image") + "\xC0\x80" } },
        { "ad moved to an ftp address", redirectTo (otherProtocol.url ("ftp", "/ad.json")) },
        { "ad moved in a loop",         redirectTo (server.url ("/loop")) },
        // The request's body holds the installation identifier: never in the clear.
        { "ad moved by 307 from https to http", redirectTo (otherProtocol.url ("http", "/ad"), 307), true },
        { "ad moved by 308 from https to http", redirectTo (otherProtocol.url ("http", "/ad"), 308), true },
    };

    // /loop redirects to itself, so following it would never end.
    server.setReply ("/loop", redirectTo (server.url ("/loop")));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setReply ("/ad", c.reply);
        // The endpoint is chosen per row, as the https rows differ.
        constants::setAdEndpointUrlForTests (c.overTls ? tls.url ("/ad") : server.url ("/ad"));
        // Connections to the forbidden target are counted per row, so a failure names the row that
        // followed the redirect.
        const auto refusedBefore = otherProtocol.connections();
        makeManager();
        requestAdAndWait();

        EXPECT_EQ (otherProtocol.connections(), refusedBefore) << "a forbidden redirect was followed";
        EXPECT_EQ (manager->imageFetcher, nullptr);
        EXPECT_EQ (*loadedCount, 0);
        EXPECT_EQ (manager->adCopy, "");
    }

    EXPECT_TRUE (server.requestsTo ("/image").empty());
    // Across all rows, nothing reached the forbidden target and no image was requested.
    EXPECT_EQ (otherProtocol.connections(), 0);
}

// Each row must give the same id and copy. /image answers 404, so the ad loads without a picture.
// The id and copy are read as text whatever JSON type they have: 42 gives "42", true gives "1",
// and null gives "". When a key is repeated, the last value wins.
TEST_F (AdManagerTest, AnAdReadsTheSameWhateverFormItsJsonTakes)
{
    struct Case
    {
        const char* name;
        std::string reply;
        const char* publicId;
        const char* copy; // UTF-8
    };

    const Case cases[] {
        { "compact",                    R"({"ad_public_id":"ad-7","ad_copy":"Try the filter"})", "ad-7", "Try the filter" },
        { "white space of every kind",  " \t\r\n{ \"ad_public_id\" : \"ad-7\" ,\r\n\t\"ad_copy\" : \"Try the filter\" }\n",
                                        "ad-7", "Try the filter" },
        { "behind a UTF-8 mark",        "\xEF\xBB\xBF" R"({"ad_public_id":"ad-7","ad_copy":"Try the filter"})", "ad-7", "Try the filter" },
        { "in UTF-16",                  utf16 (u"{\"ad_public_id\":\"ad-7\",\"ad_copy\":\"Caf\u00E9\"}"), "ad-7", "Caf\xC3\xA9" },
        { "escapes",                    R"({"ad_public_id":"ad\/7","ad_copy":"Caf\u00e9 \"filter\"\n"})", "ad/7", "Caf\xC3\xA9 \"filter\"\n" },
        { "characters beyond ASCII",    "{\"ad_public_id\":\"ad-7\",\"ad_copy\":\"Caf\xC3\xA9 \xF0\x9F\x8E\xB5\"}", "ad-7",
                                        "Caf\xC3\xA9 \xF0\x9F\x8E\xB5" },
        { "an escaped character beyond the basic plane",
                                        R"({"ad_public_id":"ad-7","ad_copy":"Caf\u00e9 \ud83c\udfb5"})", "ad-7",
                                        "Caf\xC3\xA9 \xF0\x9F\x8E\xB5" },
        { "a tab inside the copy",      "{\"ad_public_id\":\"ad-7\",\"ad_copy\":\"Try\tthe filter\"}", "ad-7", "Try\tthe filter" },
        { "a whole-number id",          R"({"ad_public_id":42,"ad_copy":null})", "42", "" },
        { "a negative id",              R"({"ad_public_id":-7,"ad_copy":true})", "-7", "1" },
        { "an id beyond 32 bits",       R"({"ad_public_id":3000000000,"ad_copy":"x"})", "3000000000", "x" },
        { "a fractional id",            R"({"ad_public_id":1.5,"ad_copy":"x"})", "1.5", "x" },
        { "a key given twice",          R"({"ad_public_id":"first","ad_copy":"x","ad_public_id":"ad-7"})", "ad-7", "x" },
    };

    server.setReply ("/image", { 404, "" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setReply ("/ad", { 200, c.reply });
        *loadedCount = 0;
        makeManager();

        // A row that never loads is reported and skipped, so the remaining rows still run.
        if (! loadAd())
        {
            ADD_FAILURE() << "the ad never loaded";
            continue;
        }

        EXPECT_EQ (manager->adPublicId, juce::String::fromUTF8 (c.publicId));
        EXPECT_EQ (manager->adCopy, juce::String::fromUTF8 (c.copy));
    }
}

// Each row loads an ad exactly once; only whether its image decoded varies. "Nesting at the limit"
// is the outer object plus nested (maxReplyNesting - 1), exactly maxReplyNesting. "Brackets in
// strings" is the object plus the array plus nested (maxReplyNesting - 2), so it is at the limit
// only if brackets inside strings are not counted.
TEST_F (AdManagerTest, RepliesThatAreAnAdLoadItWithWhateverImageArrives)
{
    struct Case
    {
        const char* name;
        std::string reply;
        Reply image;
        bool imageValid;
    };

    const auto png = testing_support::pngBytes (4, 4, juce::Colours::green);
    const Case cases[] {
        { "ad with a picture",             adReply ("/image"), { 200, png, "image/png" }, true },
        { "picture answers 404",           adReply ("/image"), { 404, png, "image/png" }, false },
        { "picture is not an image",       adReply ("/image"), { 200, "<html/>", "text/html" }, false },
        { "only unrelated keys",           R"({"colour":"red"})", { 200, png, "image/png" }, false },
        { "nesting at the limit",          R"({"ad_copy":"Try the filter","extra":)" + nested (AdManager::maxReplyNesting - 1) + "}",
                                           { 200, png, "image/png" }, false },
        { "brackets in strings at the limit",
                                           R"({"ad_copy":"Try the 'filter'","extra":["\"[", "'{", "[[", )"
                                               + nested (AdManager::maxReplyNesting - 2) + "]}",
                                           { 200, png, "image/png" }, false },
        { "picture at a local file",       R"({"ad_copy":"Try the filter","image_url":")"
                                               + juce::URL (home().getChildFile ("p.png")).toString (false).toStdString() + R"("})",
                                           { 200, png, "image/png" }, false },
        { "picture moved to an ftp address", adReply ("/image"), redirectTo (otherProtocol.url ("ftp", "/p.png")), false },
        { "picture moved to another address", adReply ("/image"), redirectTo (server.url ("/moved.png")), true },
        { "picture over https",            adReplyWithImageAt (tls.url ("/image")), { 200, png, "image/png" }, true },
        { "https picture moved to https",  adReplyWithImageAt (tls.url ("/image")), redirectTo (tls.url ("/moved.png")), true },
        { "https picture moved to http",   adReplyWithImageAt (tls.url ("/image")),
                                           redirectTo (otherProtocol.url ("http", "/p.png")), false },
    };

    server.setReply ("/moved.png", { 200, png, "image/png" });
    // The local file holds real PNG bytes, so an invalid image in that row comes from refusing the
    // file address, not from a missing file.
    ASSERT_TRUE (home().getChildFile ("p.png").replaceWithData (png.data(), png.size()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setReply ("/ad", { 200, c.reply });
        server.setReply ("/image", c.image);
        *loadedCount = 0;
        const auto refusedBefore = otherProtocol.connections();
        makeManager();

        if (! loadAd())
        {
            ADD_FAILURE() << "the ad never loaded";
            continue;
        }

        EXPECT_EQ (manager->adImage.isValid(), c.imageValid);
        EXPECT_EQ (*loadedCount, 1);
        EXPECT_EQ (otherProtocol.connections(), refusedBefore) << "a forbidden redirect was followed";
    }

    EXPECT_EQ (otherProtocol.connections(), 0);
}

// waitForPath names the request whose arrival shows the stalled or trickling step is under way.
// With reportView set, the row loads an ad fully and then reports a view.
struct DeleteCase
{
    const char* name;
    Reply ad;
    Reply image;
    bool reportView;
    std::string waitForPath;
};

// Destroys the manager while a request hangs or trickles: destruction must finish within a second,
// and no load may be reported afterwards.
TEST_F (AdManagerTest, DeletingTheManagerMidRequestReturnsPromptlyAndRunsNoHandler)
{
    const auto png = testing_support::pngBytes (16, 16, juce::Colours::green);
    const Reply slowAd { 200, "", "application/json", Behaviour::stall };
    const Reply imageFine { 200, png, "image/png" };

    const DeleteCase cases[] {
        { "ad server never answers", slowAd, imageFine, false, "/ad" },
        { "ad reply trickles",       { 200, adReply ("/image"), "application/json", Behaviour::trickle }, imageFine, false, "/ad" },
        { "image never answers",     { 200, adReply ("/image") }, { 200, png, "image/png", Behaviour::stall }, false, "/image" },
        { "image trickles",          { 200, adReply ("/image") }, { 200, png, "image/png", Behaviour::trickle }, false, "/image" },
        { "view report never answers", { 200, adReply ("/image") }, imageFine, true, "/view" },
    };

    // A failed step ends its own row only.
    const auto checkRow = [this] (const DeleteCase& c)
    {
        server.setReply ("/ad", c.ad);
        server.setReply ("/image", c.image);
        // /view stalls in every row, so the view-report row hangs on it.
        server.setReply ("/view", { 200, "", "text/plain", Behaviour::stall });
        *loadedCount = 0;
        makeManager();
        const auto before = server.requestsTo (c.waitForPath).size();

        if (c.reportView)
        {
            ASSERT_TRUE (loadAd());
            *loadedCount = 0;
            manager->registerAdView();
        }
        else
        {
            manager->fetchAdvertisement();
        }

        // Waits until the request has reached the server, then pumps a little longer so the worker
        // is inside its read when the manager is destroyed.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return server.requestsTo (c.waitForPath).size() > before; }));
        testing_support::pumpFor (150);

        // Timed around reset alone: a stalled server must not hold up destruction.
        const auto start = std::chrono::steady_clock::now();
        manager.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));

        // Gives any handler posted during destruction time to run, so its absence shows it was
        // dropped.
        testing_support::pumpFor (300);
        EXPECT_EQ (*loadedCount, 0);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        checkRow (c);
    }
}

// Finishes the ad request's work without running its posted handler, then destroys the manager:
// the handler must neither load the ad nor start the image request.
TEST_F (AdManagerTest, AReplyArrivingAfterTheManagerIsGoneDoesNothing)
{
    server.setReply ("/ad", { 200, adReply ("/image") });
    manager->fetchAdvertisement();

    // The reply is posted, but the message loop has not run it yet.
    while (manager->adFetcher->isThreadRunning())
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    // Destroyed while the reply waits in the message queue.
    manager.reset();
    testing_support::pumpFor (300);

    EXPECT_EQ (*loadedCount, 0);
    EXPECT_TRUE (server.requestsTo ("/image").empty());
}

// A second view report while the first stalls must return at once, start its own request, and
// close the first connection from the client side, leaving the second open.
TEST_F (AdManagerTest, ASecondViewReportCancelsTheFirst)
{
    server.setReply ("/ad", { 200, adReply ("/image") });
    server.setReply ("/image", { 404, "" });
    ASSERT_TRUE (loadAd());

    server.setReply ("/view", { 200, "", "text/plain", Behaviour::stall });
    manager->registerAdView();
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return server.requestsTo ("/view").size() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    manager->registerAdView();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));

    ASSERT_TRUE (testing_support::pumpUntil ([this] { return server.requestsTo ("/view").size() == 2; }));
    // Waits up to 3000 for the server to see the first connection closed.
    EXPECT_TRUE (testing_support::pumpUntil ([this] { return server.requestsTo ("/view")[0].closedByClient; }, 3000));
    EXPECT_FALSE (server.requestsTo ("/view")[1].closedByClient);
}

// Each link goes in as an ad's link_url. A kept link is stored unchanged; a refused one leaves
// linkUrl empty while the ad still loads.
TEST_F (AdManagerTest, OnlyWebLinksAreKept)
{
    // The link goes to the system's opener as JUCE writes it, parameters
    // encoded: an 'a' stays one byte there, an emoji becomes twelve.
    const juce::String page ("https://quenlarde.com/?q=");
    // page is ASCII, so its length is its byte count; longest is then exactly WebAddress::maxBytes
    // bytes, one 'a' more goes over, and 1000 emoji are 1000 characters but twelve thousand
    // encoded bytes.
    const auto longest = page + repeated ("a", WebAddress::maxBytes - page.length());

    const std::pair<juce::String, bool> cases[] {
        { "https://quenlarde.com/offer", true },
        { "http://quenlarde.com/offer", true },
        { "HTTPS://Quenlarde.com?x=1#top", true },
        { "https://127.0.0.1:8443/offer", true },
        { "https://[::1]:8443/offer", true },
        { juce::String::fromUTF8 ("https://b\xc3\xbc" "cher.example/offer"), true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        // The opener reads each line as an address of its own.
        { "https://example.invalid/\nfile:///etc/passwd", false },
        { "https://example.invalid/\r\nfile:///etc/passwd", false },
        { "https://example.invalid/a\tb", false },
        { "https://example.invalid/a b", false },
        { "https://example.invalid/?q=a b", false },
        { juce::String::fromUTF8 ("https://example.invalid/a\xc2\xa0" "b"), false },        // no-break space
        { juce::String::fromUTF8 ("https://example.invalid/a\xe2\x80\xa8" "b"), false },    // line separator
        { juce::String::fromUTF8 ("https://example.invalid/a\xc2\x85" "b"), false },        // next line
        { "https://example.invalid/a\x7f" "b", false },
        // No real host straight after the scheme.
        { "http:///etc/passwd", false },
        { "https:///example.invalid/", false },
        { "https://", false },
        { "https://:443/", false },
        { "https://user@example.invalid/", false },
        { "https://example.invalid\\@other.invalid/", false },
        { "https://example..invalid/", false },
        { "https://-example.invalid/", false },
        { "https://example.invalid:99999/", false },
        { "https://example.invalid:/", false },
        { "http://256.0.0.1/", false },
        { "https://[::1/", false },
        // Too long to hand to the opener whole.
        { longest, true },
        { longest + "a", false },
        { page + repeated (emoji, 1000), false },
        { page + repeated (emoji, 15000), false },
    };

    server.setReply ("/image", { 404, "" });

    for (const auto& [link, kept] : cases)
    {
        SCOPED_TRACE (link.substring (0, 80).toStdString());
        // The link passes through jsonString, so controls and newlines arrive as JSON escapes and
        // the reply still parses.
        server.setReply ("/ad", { 200, R"({"ad_public_id":"x","link_url":)" + jsonString (link) + R"(,"link_button_text":"Go"})" });
        *loadedCount = 0;
        makeManager();

        if (! loadAd())
        {
            ADD_FAILURE() << "the ad never loaded";
            continue;
        }

        EXPECT_EQ (manager->linkUrl, kept ? link : juce::String());
    }
}

// Each image address is one the manager must not request: a trailing newline, a trailing no-break
// space, an empty host after the scheme, or too many bytes. The ad still loads without a picture.
TEST_F (AdManagerTest, AnImageAddressThatIsNoWebAddressIsNotFetched)
{
    const juce::String image = server.url ("/image");
    const juce::String cases[] {
        image + "\n",
        image + juce::String::fromUTF8 ("\xc2\xa0"),
        "http:///" + image.fromFirstOccurrenceOf ("http://", false, false),
        image + "?" + repeated ("&", WebAddress::maxBytes),
        image + "?q=" + repeated (emoji, 1000),
    };

    server.setReply ("/image", { 200, testing_support::pngBytes (4, 4, juce::Colours::green), "image/png" });

    for (const auto& address : cases)
    {
        SCOPED_TRACE (address.substring (0, 80).toStdString());
        const auto requestsBefore = server.requests().size();
        server.setReply ("/ad", { 200, R"({"ad_public_id":"x","image_url":)" + jsonString (address) + "}" });
        *loadedCount = 0;
        makeManager();

        if (! loadAd())
        {
            ADD_FAILURE() << "the ad never loaded";
            continue;
        }

        // Shown without its image; only the ad request reached the server.
        EXPECT_FALSE (manager->adImage.isValid());
        // Exactly one new request, the ad's, proves the image address was never fetched.
        EXPECT_EQ (server.requests().size(), requestsBefore + 1);
    }
}

// While the first ad request stalls, a second call must send nothing more.
TEST_F (AdManagerTest, OneAdRequestAtATime)
{
    server.setReply ("/ad", { 200, "", "application/json", Behaviour::stall });
    manager->fetchAdvertisement();
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return server.requestsTo ("/ad").size() == 1; }));

    manager->fetchAdvertisement();
    testing_support::pumpFor (200);
    EXPECT_EQ (server.requestsTo ("/ad").size(), 1u);
}

// A worker's result is left posted but undelivered, and a second call starts a replacement. When
// the first result then runs, it must not cancel, replace or close the successor; both the ad
// request and the view report are checked.
TEST_F (AdManagerTest, ALateResultFromAReplacedWorkerLeavesItsSuccessorRunning)
{
    // Polls with sleeps rather than pumping, so the finished worker's result stays queued; it
    // gives up after 30 seconds.
    const auto waitWithoutPumping = [] (juce::Thread& worker)
    {
        // Its result is posted, but the message loop has not run it yet.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (worker.isThreadRunning())
        {
            ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the first worker never finished";
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    struct Case
    {
        const char* what;
        const char* path;
        std::function<void()> start;
        std::function<juce::Thread*()> worker;
    };

    // Each row gives a way to start the request and a way to read the worker it created.
    const Case cases[] {
        { "ad request", "/ad", [this] { manager->fetchAdvertisement(); }, [this] { return manager->adFetcher.get(); } },
        { "view report", "/view", [this] { manager->registerAdView(); }, [this] { return manager->viewFetcher.get(); } },
    };

    // A failed step ends its own row only.
    const auto checkRow = [&] (const Case& c)
    {
        server.setReply ("/ad", { 200, adReply ("/image") });
        server.setReply ("/image", { 404, "" });
        server.setReply ("/view", { 200, "" });
        *loadedCount = 0;
        makeManager();
        // A loaded ad first, since a view report needs one.
        ASSERT_TRUE (loadAd());
        const auto requestsBefore = server.requestsTo (c.path).size();

        c.start();
        ASSERT_NE (c.worker(), nullptr);
        waitWithoutPumping (*c.worker());

        // The successor's request stalls, so it is still running when the first result is
        // delivered.
        server.setReply (c.path, { 200, "", "application/json", Behaviour::stall });
        c.start();
        auto* successor = c.worker();
        ASSERT_NE (successor, nullptr);

        // The first result runs in here; it must not stop the request under way.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return server.requestsTo (c.path).size() == requestsBefore + 2; }));
        testing_support::pumpFor (300);
        EXPECT_EQ (c.worker(), successor);
        EXPECT_TRUE (successor->isThreadRunning());
        EXPECT_FALSE (server.requestsTo (c.path).back().closedByClient);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        checkRow (c);
    }
}
