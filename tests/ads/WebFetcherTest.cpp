/*
 * Tests the asynchronous text and image fetchers, and the cancellable stream beneath them, against
 * a local HTTP server, a TLS proxy in front of that same server, and a connection counter placed
 * wherever a forbidden redirect would lead. Most tests walk a table of cases: they set the
 * server's reply for a path, fetch it on a worker thread while the message loop is pumped until
 * the callback fires, then compare the delivered text or image and check that the counter saw no
 * new connection. The fixture hands the proxy's certificate file to the stream in SetUp and clears
 * it again in TearDown. Helpers build addresses where nothing listens or where connections are
 * never accepted, and run code on a juce::Thread so that the thread's exit flag can be set before
 * a fetch.
 */
#include "ConnectionCounter.h"
#include "LocalHttpServer.h"
#include "LocalTlsProxy.h"
#include "TestImages.h"

#include "ads/AsyncImageFetcher.h"
#include "ads/AsyncWebFetcher.h"
#include "ads/CurlWebStream.h"
#include "ads/WebAddress.h"
#include "core/Constants.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

using testing_support::LocalHttpServer;
using Behaviour = LocalHttpServer::Behaviour;
using Reply = LocalHttpServer::Reply;

namespace
{
// An address on 127.0.0.1 where nothing listens: the port was just free.
juce::String refusedAddress()
{
    // The address is value-initialised, so its port is 0 and bind lets the kernel pick a free
    // port; getsockname reads that port back, and closing the socket leaves nothing listening
    // there.
    const int probe = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (probe);
    // ntohs turns the port from network byte order into the host's before it is printed.
    return "http://127.0.0.1:" + juce::String (ntohs (address.sin_port)) + "/nothing";
}

// Starts an AsyncWebFetcher and pumps the message loop for up to 10,000 ms until its callback has
// run. If nothing arrives, the expectation fails and a marker text is returned that differs from
// every expected text in these tests.
juce::String fetchText (const juce::String& address,
                        const CancellableWebStream::Parameters& parameters = {},
                        const juce::String& kind = "GET")
{
    std::optional<juce::String> result;
    // The callback writes into the local optional by reference, and the fetcher is a local too, so
    // it is destroyed before this function returns.
    AsyncWebFetcher fetcher (juce::URL (address), parameters, [&] (const juce::String& reply) { result = reply; }, kind);
    fetcher.startThread (juce::Thread::Priority::normal);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return result.has_value(); }, 10000));
    return result.value_or ("<nothing delivered>");
}

// The image counterpart of fetchText. A timeout returns an invalid image, but the failed
// expectation still counts, so a case expecting an invalid image cannot pass just because nothing
// was delivered.
juce::Image fetchImage (const juce::String& address)
{
    std::optional<juce::Image> result;
    AsyncImageFetcher fetcher (juce::URL (address), [&] (const juce::Image& image) { result = image; });
    fetcher.startThread (juce::Thread::Priority::normal);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return result.has_value(); }, 10000));
    return result.value_or (juce::Image());
}

// Runs a function on a juce::Thread of its own and waits for it.
class FunctionThread : public juce::Thread
{
public:
    // The function receives the thread itself, so a test can call signalThreadShouldExit on it
    // before it fetches.
    explicit FunctionThread (std::function<void (juce::Thread&)> f) : juce::Thread ("test worker"), function (std::move (f)) {}
    // stopThread with -1 waits without a time limit, so the function cannot keep running after the
    // references it captured are gone.
    ~FunctionThread() override { stopThread (-1); }
    void run() override { function (*this); }

private:
    std::function<void (juce::Thread&)> function;
};

void runOnJuceThread (std::function<void (juce::Thread&)> function)
{
    FunctionThread thread (std::move (function));
    thread.startThread();
    // ASSERT_TRUE in a void helper returns only from this helper, not from the calling test; the
    // thread still waits in its destructor.
    ASSERT_TRUE (thread.waitForThreadToExit (10000));
}

// A listener on 127.0.0.1 whose queue of connections is full and which never
// accepts one: a new connection waits for its handshake until the client gives up.
class UnacceptedListener
{
public:
    // Binds to port 0 so the kernel picks a free port, listens with a backlog of 0, and never
    // calls accept; the port is read back with getsockname.
    UnacceptedListener()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 0);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        // The first fills the queue; those after it stay in their handshake.
        for (auto& filler : fillers)
        {
            // Each filler is non-blocking, so connect returns at once instead of waiting for a
            // handshake that is never completed.
            filler = ::socket (AF_INET, SOCK_STREAM, 0);
            ::fcntl (filler, F_SETFL, O_NONBLOCK);
            ::connect (filler, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        }
    }

    // Closing the fillers before the listener releases every half-open connection made in the
    // constructor.
    ~UnacceptedListener()
    {
        for (auto filler : fillers)
            ::close (filler);

        ::close (listener);
    }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

private:
    // Initialised here, before the constructor body runs, so the constructor can bind it straight
    // away.
    int listener = ::socket (AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // Three connections: per the constructor's comment, the first fills the queue and the other
    // two are left waiting in their handshake.
    int fillers[3] {};
};

class WebFetcherTest : public testing_support::TemporaryHomeTest
{
protected:
    // Lets the stream trust the proxy's certificate for https addresses; TearDown clears the file
    // again so other tests are unaffected.
    void SetUp() override    { CurlWebStream::setExtraCaFileForTests (tls.certificateFile()); }
    void TearDown() override { CurlWebStream::setExtraCaFileForTests ({}); }

    // Builds a Reply whose last field is the target address; the status defaults to 302, and 307
    // or 308 are passed for the POST cases.
    static Reply redirectTo (const juce::String& address, int status = 302)
    {
        return { status, "", "text/plain", Behaviour::reply, true, address.toStdString() };
    }

    // /hop<first> leads through /hop4 to /landing, one redirect each.
    void setRedirectChain (int first)
    {
        // With first 0 the chain is /hop0 → /hop1 → /hop2 → /hop3 → /hop4 → /landing. A request to
        // /reply redirected to /hop1 therefore makes five redirects in all, and one redirected to
        // /hop0 makes six.
        for (int hop = first; hop < 5; ++hop)
            server.setReply ("/hop" + std::to_string (hop),
                             redirectTo (server.url (hop < 4 ? "/hop" + std::to_string (hop + 1) : "/landing")));
    }

    // Declared before tls because tls's initialiser reads server.portNumber(); members are built
    // in declaration order.
    LocalHttpServer server;
    // The same server over https.
    testing_support::LocalTlsProxy tls { server.portNumber() };
    // Stands where a forbidden redirect would lead (another protocol, or plain
    // http after https): nothing may reach it.
    testing_support::ConnectionCounter otherProtocol;
};
} // namespace

// ---------------------------------------------------------------------------
// Reply text

struct TextReplyCase
{
    const char* name;
    Reply reply;
    std::string expected;
    bool overTls = false; // the request starts on https
    bool post = false;    // with parameters like the ad requests', in a POST body
};

TEST_F (WebFetcherTest, ReplyTextIsTheBodyOfA200AndEmptyOtherwise)
{
    // The reply-size limit, used to build one body that fits exactly and another that is one byte
    // longer.
    const auto limit = static_cast<size_t> (CancellableWebStream::maxReplyBytes);

    // Every case that is not a successful 200 within the limits expects an empty text: other
    // statuses, oversize or cut-off bodies, too many redirects, loops, and any redirect to another
    // protocol or from https down to http.
    const TextReplyCase cases[] {
        { "200 with a body",               { 200, R"({"a":1})" },                                   R"({"a":1})" },
        { "404 with a body",               { 404, R"({"a":1})" },                                   "" },
        { "204",                           { 204, "" },                                            "" },
        { "500 with a body",               { 500, "oops" },                                        "" },
        { "200 with an empty body",        { 200, "" },                                            "" },
        { "UTF-16 with its mark",          { 200, std::string ("\xFF\xFEh\0i\0", 6) },             "hi" },
        { "UTF-8 mark is dropped",         { 200, "\xEF\xBB\xBFhi" },                             "hi" },
        { "body ends with the connection", { 200, "closed", "text/plain", Behaviour::reply, false }, "closed" },
        { "exactly the size limit",        { 200, std::string (limit, 'a') },                      std::string (limit, 'a') },
        { "one byte over the limit",       { 200, std::string (limit + 1, 'a') },                  "" },
        { "over the limit, no length",     { 200, std::string (limit + 1, 'a'), "text/plain", Behaviour::reply, false }, "" },
        { "connection closes mid-body",    { 200, std::string (1000, 'a'), "text/plain", Behaviour::closeMidBody }, "" },
        { "redirect to a web address",     redirectTo (server.url ("/landing")),                 "landed" },
        { "five redirects in a row",       redirectTo (server.url ("/hop1")),                    "landed" },
        { "six redirects in a row",        redirectTo (server.url ("/hop0")),                    "" },
        { "redirect loop",                 redirectTo (server.url ("/reply")),                   "" },
        { "redirect to an ftp address",    redirectTo (otherProtocol.url ("ftp", "/file")),      "" },
        { "redirect to a local file",      redirectTo ("file:///etc/hostname"),                  "" },
        { "https",                         { 200, "private" },                                    "private", true },
        { "https redirect to https",       redirectTo (tls.url ("/landing")),                    "landed", true },
        { "http redirect to https",        redirectTo (tls.url ("/landing")),                    "landed" },
        // Would resend the POST body in the clear.
        { "https POST moved by 307 to http", redirectTo (otherProtocol.url ("http", "/ad"), 307), "", true, true },
        { "https POST moved by 308 to http", redirectTo (otherProtocol.url ("http", "/ad"), 308), "", true, true },
        { "https GET moved by 302 to http",  redirectTo (otherProtocol.url ("http", "/ad")),      "", true },
    };

    // Set once before the loop; setRedirectChain(0) sets /hop0 to /hop4, which covers both the
    // five- and the six-redirect cases.
    server.setReply ("/landing", { 200, "landed" });
    setRedirectChain (0);
    // Only the post cases send these, as a POST body through constants::postRequestKind().
    const CancellableWebStream::Parameters adParameters { { "ad", "ad-7" }, { "installation", "1234" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case replaces /reply, so the "redirect loop" case makes /reply redirect to itself.
        server.setReply ("/reply", c.reply);
        // Taken per case so that a forbidden connection is blamed on the case that caused it.
        const auto refusedBefore = otherProtocol.connections();
        const auto text = fetchText (c.overTls ? tls.url ("/reply") : server.url ("/reply"),
                                     c.post ? adParameters : CancellableWebStream::Parameters {},
                                     c.post ? constants::postRequestKind() : juce::String ("GET"));

        // The expected bytes are read as UTF-8 with an explicit length; the UTF-16 case checks
        // that the decoded text equals "hi".
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected.data(), int (c.expected.size())));
        EXPECT_EQ (otherProtocol.connections(), refusedBefore) << "a forbidden redirect was followed";
    }

    // Checked once more after the loop, over every case together.
    EXPECT_EQ (otherProtocol.connections(), 0);
}

TEST_F (WebFetcherTest, AddressesThatAreNotReachableWebAddressesGiveAnEmptyText)
{
    // A real file that the server could name in its reply: it must not be read.
    const auto localFile = home().getChildFile ("secret.txt");
    // Stands where a file address would lead, so a fetch that read it would deliver text that is
    // not empty.
    ASSERT_TRUE (localFile.replaceWithText ("local secret"));

    // Opening a pipe with no writer would block the worker where no cancel reaches.
    const auto pipe = home().getChildFile ("pipe");
    // mkfifo returns 0 on success; the pipe gets no writer in this test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The last entry is too long, since its query alone is WebAddress::maxBytes characters before
    // the server's address is added; the two before it name the server but are not valid web
    // addresses.
    const juce::String addresses[] {
        // Evaluated when the array is built, so the port may have been taken by something else by
        // the time it is fetched.
        refusedAddress(),
        juce::URL (localFile).toString (false),
        juce::URL (pipe).toString (false),
        "ftp://127.0.0.1:1/file",
        "",
        "not an address",
        // These would reach the server, but are no web address.
        "http:///" + server.url ("/echo").fromFirstOccurrenceOf ("http://", false, false),
        server.url ("/echo") + juce::String::fromUTF8 ("\xc2\xa0"),
        server.url ("/echo?q=") + juce::String::repeatedString ("a", WebAddress::maxBytes),
    };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (fetchText (address), "");
    }

    // Not even the addresses that name the server may send it a request.
    EXPECT_TRUE (server.requests().empty());
}

// ---------------------------------------------------------------------------
// Wire format

struct WireCase
{
    juce::String kind;
    CancellableWebStream::Parameters parameters;
    std::string method, query, body;
};

TEST_F (WebFetcherTest, TheRequestKindPutsTheParametersInAPostBodyOrAGetQuery)
{
    // The /echo reply is fixed; what the tests compare is the request the server recorded.
    server.setReply ("/echo", { 200, "ok" });
    const auto post = constants::postRequestKind();
    // The second value holds a space, an ampersand and an equals sign, which are written as %20,
    // %26 and %3D so the value stays one parameter.
    const CancellableWebStream::Parameters two { { "first", "1" }, { "second", "a b&c=d" } };

    // The last case shows that the kind is matched case-sensitively: the lower-case form of the
    // post kind is sent as a GET with a query string.
    const WireCase cases[] {
        { post,   two, "POST", "",                          "first=1&second=a%20b%26c%3Dd" },
        { post,   {},  "POST", "",                          "" },
        { "GET",  two, "GET",  "first=1&second=a%20b%26c%3Dd", "" },
        { "GET",  {},  "GET",  "",                          "" },
        { post.toLowerCase(), two, "GET", "first=1&second=a%20b%26c%3Dd", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind + " with " + juce::String (c.parameters.size()) + " parameters");
        // Counting first lets the case check that exactly one new request was recorded.
        const auto before = server.requests().size();
        EXPECT_EQ (fetchText (server.url ("/echo"), c.parameters, c.kind), "ok");

        const auto seen = server.requests();
        EXPECT_EQ (seen.size(), before + 1);

        // Skipped when the count is wrong, so that seen.back() is never read as if it belonged to
        // this case.
        if (seen.size() != before + 1)
            continue;

        EXPECT_EQ (seen.back().method, c.method);
        EXPECT_EQ (seen.back().path, "/echo");
        EXPECT_EQ (seen.back().query, c.query);
        EXPECT_EQ (seen.back().body, c.body);
    }
}

// ---------------------------------------------------------------------------
// Threads and cancelling

TEST_F (WebFetcherTest, AFetchAfterTheExitRequestSendsNothing)
{
    server.setReply ("/reply", { 200, "text" });
    CancellableWebStream stream;
    // A cancel with no request in flight must not stop later fetches on this stream.
    stream.cancel(); // harmless before any request

    juce::String afterExit = "<not run>", later = "<not run>";
    runOnJuceThread ([&] (juce::Thread& thread)
    {
        // The exit flag is set before fetch is called, so the fetch is expected to return an empty
        // text without sending any request.
        thread.signalThreadShouldExit();
        afterExit = stream.fetch (juce::URL (server.url ("/reply")), {}, "GET");
    });
    EXPECT_EQ (afterExit, "");
    EXPECT_TRUE (server.requests().empty());

    // A fresh thread without the exit flag: the same stream must fetch normally, so neither the
    // earlier cancel nor the earlier exit flag sticks to the stream.
    runOnJuceThread ([&] (juce::Thread&) { later = stream.fetch (juce::URL (server.url ("/reply")), {}, "GET"); });
    EXPECT_EQ (later, "text");
    stream.cancel(); // harmless after the last request
}

TEST_F (WebFetcherTest, AFetchOutsideAJuceThreadConnectsButGivesAnEmptyText)
{
    server.setReply ("/reply", { 200, "text" });
    CancellableWebStream stream;
    juce::String result = "<not run>";
    // A std::thread is not a juce::Thread. The request still reaches the server, which must record
    // exactly one, but the text comes back empty.
    std::thread plain ([&] { result = stream.fetch (juce::URL (server.url ("/reply")), {}, "GET"); });
    plain.join();

    EXPECT_EQ (result, "");
    EXPECT_EQ (server.requests().size(), 1u);
}

struct AbandonCase
{
    const char* name;
    bool image;
    Reply reply;
    bool connectionNeverAccepted = false; // the request never reaches the server
};

TEST_F (WebFetcherTest, DeletingAWorkerMidRequestReturnsPromptlyAndDeliversNothing)
{
    // Covers three waits for each fetcher kind: a reply that never starts, a body sent slowly, and
    // a handshake that never completes.
    const AbandonCase cases[] {
        { "text, server never answers", false, { 200, "{}", "application/json", Behaviour::stall } },
        { "text, body trickles",        false, { 200, std::string (5000, ' '), "application/json", Behaviour::trickle } },
        { "image, server never answers", true, { 200, "", "image/png", Behaviour::stall } },
        { "image, body trickles",        true, { 200, testing_support::pngBytes (8, 8, juce::Colours::red), "image/png", Behaviour::trickle } },
        { "text, connection never accepted",  false, {}, true },
        { "image, connection never accepted", true,  {}, true },
    };

    // Built once outside the loop, so both never-accepted cases use the same stuck listener.
    const UnacceptedListener unaccepted;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Text and image cases use separate paths, so each case's reply is the one set for it.
        const auto path = std::string ("/slow") + (c.image ? "-image" : "-text");
        server.setReply (path, c.reply);
        const auto address = c.connectionNeverAccepted ? unaccepted.url (path) : server.url (path);
        const auto before = server.requests().size();
        bool delivered = false;

        std::unique_ptr<juce::Thread> worker;

        if (c.image)
            worker = std::make_unique<AsyncImageFetcher> (juce::URL (address), [&] (const juce::Image&) { delivered = true; });
        else
            worker = std::make_unique<AsyncWebFetcher> (juce::URL (address), CancellableWebStream::Parameters {},
                                                        [&] (const juce::String&) { delivered = true; }, "GET");

        worker->startThread (juce::Thread::Priority::normal);

        // Unless the connection is never accepted, the worker is deleted only once the server has
        // recorded its request, so the deletion really happens mid-request.
        if (! c.connectionNeverAccepted && ! testing_support::pumpUntil ([&] { return server.requests().size() > before; }))
        {
            ADD_FAILURE() << "the request never reached the server";
            continue;
        }

        testing_support::pumpFor (150); // into the wait for the handshake, the reply or the body

        const auto start = std::chrono::steady_clock::now();
        // Destroying the worker must stop and join its thread within one second, whatever it is
        // waiting for.
        worker.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));

        // The connection was dropped, not left open until the server gives up.
        if (! c.connectionNeverAccepted)
        {
            // Looks at the request recorded at index before, which is this case's request.
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return server.requests()[before].closedByClient; }, 3000));
        }

        // Lets any callback that was already queued run before checking that nothing was
        // delivered.
        testing_support::pumpFor (100);
        EXPECT_FALSE (delivered);
    }
}

// ---------------------------------------------------------------------------
// Images

struct ImageCase
{
    const char* name;
    Reply reply;
    // A width of 0 marks a case that expects an invalid image, so the size and colour checks are
    // skipped.
    int width = 0, height = 0; // 0 × 0: an invalid image is expected
    juce::Colour colour {};
    bool overTls = false; // the picture's address is https
};

TEST_F (WebFetcherTest, ImagesDecodeInEachFormatAndEveryFailureGivesAnInvalidImage)
{
    using namespace testing_support;
    const auto orange = juce::Colour (0xFFFF8000u);
    const auto png = pngBytes (3, 2, orange);
    const auto jpeg = jpegBytes (3, 2, orange);
    const auto webp = webpBytes (3, 2, orange);
    const auto side = AsyncImageFetcher::maxImageSide;
    const auto bytesLimit = static_cast<size_t> (AsyncImageFetcher::maxImageBytes);

    // A valid picture followed by padding: the decoder would ignore the tail.
    auto paddedPng = png;
    // One byte longer than the download limit, so the download fails even though a valid picture
    // comes first.
    paddedPng.resize (bytesLimit + 1, '\0');

    const ImageCase cases[] {
        { "PNG",                       { 200, png, "image/png" },   3, 2, orange },
        { "JPEG",                      { 200, jpeg, "image/jpeg" }, 3, 2, orange },
        { "GIF",                       { 200, gifBytes (1, 1), "image/gif" }, 1, 1, juce::Colours::red },
        { "WebP",                      { 200, webp, "image/webp" }, 3, 2, orange },
        { "largest side allowed",      { 200, pngBytes (side, 1, orange), "image/png" }, side, 1, orange },
        { "PNG one pixel too wide",    { 200, pngBytes (side + 1, 1, orange), "image/png" } },
        { "PNG one pixel too high",    { 200, pngBytes (1, side + 1, orange), "image/png" } },
        { "JPEG too wide",             { 200, jpegBytes (side + 1, 1, orange), "image/jpeg" } },
        { "GIF declaring 3000 × 3000", { 200, gifBytes (3000, 3000), "image/gif" } },
        { "WebP too wide",             { 200, webpBytes (side + 1, 1, orange), "image/webp" } },
        { "not an image",              { 200, "this is not a picture", "image/png" } },
        { "PNG cut in half",           { 200, png.substr (0, png.size() / 2), "image/png" } },
        { "JPEG cut before its frame", { 200, jpeg.substr (0, 20), "image/jpeg" } },
        { "WebP cut in half",          { 200, webp.substr (0, webp.size() / 2), "image/webp" } },
        { "GIF cut before its frame",  { 200, gifBytes (1, 1).substr (0, 19), "image/gif" } },
        { "over the download limit",   { 200, paddedPng, "image/png" } },
        { "connection closes mid-body",{ 200, png, "image/png", Behaviour::closeMidBody } },
        { "404 with a picture",        { 404, png, "image/png" } },
        { "200 with no body",          { 200, "", "image/png" } },
        { "moved to the picture",      redirectTo (server.url ("/picture")), 3, 2, orange },
        { "redirect loop",             redirectTo (server.url ("/image")) },
        { "moved to an ftp address",   redirectTo (otherProtocol.url ("ftp", "/picture.png")) },
        { "https",                     { 200, png, "image/png" }, 3, 2, orange, true },
        { "https moved to https",      redirectTo (tls.url ("/picture")), 3, 2, orange, true },
        { "https moved to http",       redirectTo (otherProtocol.url ("http", "/picture.png")), 0, 0, {}, true },
    };

    // Fixed target for the "moved to the picture" cases, which expect the same 3 × 2 orange
    // picture.
    server.setReply ("/picture", { 200, png, "image/png" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setReply ("/image", c.reply);
        const auto refusedBefore = otherProtocol.connections();
        const auto image = fetchImage (c.overTls ? tls.url ("/image") : server.url ("/image"));
        EXPECT_EQ (otherProtocol.connections(), refusedBefore) << "a forbidden redirect was followed";

        if (c.width == 0)
        {
            EXPECT_FALSE (image.isValid());
            continue;
        }

        EXPECT_TRUE (image.isValid());

        // Stops here so that getPixelAt is never called on an invalid image.
        if (! image.isValid())
            continue;

        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        // Checks the bottom-right pixel, within 4 levels per channel to allow for JPEG loss; alpha
        // must be exactly 255.
        const auto pixel = image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1);
        EXPECT_NEAR (pixel.getRed(), c.colour.getRed(), 4);
        EXPECT_NEAR (pixel.getGreen(), c.colour.getGreen(), 4);
        EXPECT_NEAR (pixel.getBlue(), c.colour.getBlue(), 4);
        EXPECT_EQ (pixel.getAlpha(), 255);
    }

    EXPECT_EQ (otherProtocol.connections(), 0);
}

TEST_F (WebFetcherTest, ImageAddressesThatAreNotReachableWebAddressesGiveAnInvalidImage)
{
    const auto localFile = home().getChildFile ("picture.png");
    const auto png = testing_support::pngBytes (2, 2, juce::Colours::blue);
    ASSERT_TRUE (localFile.replaceWithData (png.data(), png.size()));

    const auto pipe = home().getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Includes a file, a pipe with no writer, an empty text, a scheme with no host, and a port
    // where nothing listens.
    const juce::String addresses[] { juce::URL (localFile).toString (false), juce::URL (pipe).toString (false),
                                     "", "http://", refusedAddress() };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        EXPECT_FALSE (fetchImage (address).isValid());
    }
}
