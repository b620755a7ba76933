/*
 * Implements a loopback HTTP test server and two helpers shared with the other test listeners,
 * listenOnLoopback and acceptUntilStopped. The constructor binds the listener and starts one
 * accept thread. Each accepted socket gets its own thread, kept in connections under mutex, which
 * runs serve and then closes the socket. serve reads one request, copies the scripted Reply for
 * its path, records the request, and then writes the reply as its Behaviour says. All shared state
 * (replies, received, connections) is touched only under mutex, and stopping is polled so every
 * loop can end.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testing_support
{
namespace
{
// Poll timeout used by the accept loop and the request reader, so each of them re-checks stopping
// at least this often.
constexpr int pollMs = 20;

// Reason phrase for the status line; a status not listed still gets a well-formed line, with the
// phrase "Status".
const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}

// Lowers ASCII letters so header names match whatever case the client sends; the cast to unsigned
// char keeps tolower defined for bytes above 127.
std::string lowerCase (std::string text)
{
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));

    return text;
}
} // namespace

// Port 0 lets the system pick a free port, and getsockname reads back which one it chose, so no
// fixed port has to be free.
int listenOnLoopback (int& port)
{
    const int listener = ::socket (AF_INET, SOCK_STREAM, 0);

    if (listener < 0)
        throw std::runtime_error ("no socket");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    // On any failing step the socket is closed before the throw, so a failed start keeps no
    // descriptor open.
    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    }

    // sin_port is in network byte order; ntohs turns it into the number the url methods print.
    port = ntohs (address.sin_port);
    return listener;
}

LocalHttpServer::LocalHttpServer()
{
    listener = listenOnLoopback (port);
    acceptor = std::thread ([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    // The acceptor is joined before the swap, so no new connection thread can be pushed into
    // connections after the list is taken.
    acceptor.join();

    std::vector<std::thread> running;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        running.swap (connections);
    }

    // Each of these joins returns once its serve call notices stopping, in the read loop or in
    // waitFor.
    for (auto& t : running)
        t.join();

    ::close (listener);
}

// Replaces any earlier reply for the same path. The match is on the path alone, without the query,
// and the lock is needed because connection threads read replies.
void LocalHttpServer::setReply (const std::string& path, Reply reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    replies[path] = std::move (reply);
}

juce::String LocalHttpServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + juce::String (path);
}

// Returns a copy taken under the lock, so callers can inspect it while connection threads keep
// appending.
std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return received;
}

// Filters a snapshot by exact path; queries are stored apart, so a request for "/ad?x=1" is found
// under "/ad".
std::vector<LocalHttpServer::Request> LocalHttpServer::requestsTo (const std::string& path) const
{
    std::vector<Request> result;

    for (auto& r : requests())
        if (r.path == path)
            result.push_back (r);

    return result;
}

// Returns the index of the new entry for a later markClosedByClient; indices stay valid because
// received is only ever appended to.
size_t LocalHttpServer::record (Request request)
{
    const std::lock_guard<std::mutex> guard (mutex);
    received.push_back (std::move (request));
    return received.size() - 1;
}

void LocalHttpServer::markClosedByClient (size_t index)
{
    const std::lock_guard<std::mutex> guard (mutex);
    received[index].closedByClient = true;
}

// Polls with a timeout instead of blocking in accept, so stopping is re-checked every pollMs. A
// failed accept is skipped, and onClient runs on the accepting thread.
void acceptUntilStopped (int listener, const std::atomic<bool>& stopping, const std::function<void (int socket)>& onClient)
{
    while (! stopping)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (::poll (&waiting, 1, pollMs) <= 0)
            continue;

        const int socket = ::accept (listener, nullptr, nullptr);

        if (socket >= 0)
            onClient (socket);
    }
}

void LocalHttpServer::acceptLoop()
{
    acceptUntilStopped (listener, stopping, [this] (int socket)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // One thread per connection, so a stalled or trickling reply does not hold up other
        // clients; the socket is closed after serve returns, whichever way it returns.
        connections.emplace_back ([this, socket] { serve (socket); ::close (socket); });
    });
}

// A zero-timeout poll tells whether anything is readable. A hang-up or error counts as closed;
// otherwise a peeked recv returning 0 means end of stream. MSG_PEEK leaves any unread bytes in the
// socket.
bool LocalHttpServer::clientHasClosed (int socket) const
{
    pollfd waiting { socket, POLLIN, 0 };

    if (::poll (&waiting, 1, 0) <= 0)
        return false;

    if ((waiting.revents & (POLLHUP | POLLERR)) != 0)
        return true;

    char byte;
    return ::recv (socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void LocalHttpServer::serve (int socket)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t bodyLength = 0;
    bool continueSent = false;

    // Read the request line, the headers and as much body as they announce.
    for (;;)
    {
        // Checked at the top of each pass, so a request that arrived whole in one recv is handled
        // without another poll.
        if (headerEnd != std::string::npos)
        {
            const auto head = lowerCase (data.substr (0, headerEnd));

            // The lower-cased head matches "Expect: 100-Continue" in any case. A client sending
            // this header waits for the interim answer before sending its body, and continueSent
            // makes the answer go out once.
            if (! continueSent && head.find ("expect: 100-continue") != std::string::npos)
            {
                const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send (socket, goOn.data(), goOn.size(), MSG_NOSIGNAL);
                continueSent = true;
            }

            // headerEnd + 4 skips the blank line: headers ending at offset 100 with Content-Length
            // 10 need at least 114 bytes. Any bytes past that are ignored.
            if (data.size() >= headerEnd + 4 + bodyLength)
                break;
        }

        if (stopping)
            return;

        pollfd waiting { socket, POLLIN, 0 };

        if (::poll (&waiting, 1, pollMs) <= 0)
            continue;

        char chunk[4096];
        const auto got = ::recv (socket, chunk, sizeof (chunk), 0);

        // 0 means the client closed before the request was complete and a negative value is an
        // error; either way nothing is recorded.
        if (got <= 0)
            return;

        data.append (chunk, static_cast<size_t> (got));

        // The header end is searched for only until it is found; after that headerEnd stays fixed.
        if (headerEnd == std::string::npos && (headerEnd = data.find ("\r\n\r\n")) != std::string::npos)
        {
            const auto head = lowerCase (data.substr (0, headerEnd));
            // Searching after a CRLF matches the header only at the start of a line. 17 is the
            // length of "\r\ncontent-length:", and stoul skips the spaces after the colon. Without
            // the header, bodyLength stays 0.
            const auto at = head.find ("\r\ncontent-length:");

            if (at != std::string::npos)
                bodyLength = std::stoul (head.substr (at + 17));
        }
    }

    Request request;
    // For "GET /ad?x=1 HTTP/1.1" the method is "GET", the path "/ad" and the query "x=1"; with no
    // '?', substr up to npos keeps the whole target as the path.
    const auto requestLine = data.substr (0, data.find ("\r\n"));
    const auto firstSpace = requestLine.find (' ');
    const auto secondSpace = requestLine.find (' ', firstSpace + 1);
    const auto target = requestLine.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    const auto question = target.find ('?');

    request.method = requestLine.substr (0, firstSpace);
    request.path = target.substr (0, question);
    request.query = question == std::string::npos ? std::string() : target.substr (question + 1);
    request.body = data.substr (headerEnd + 4, bodyLength);

    Reply reply;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto found = replies.find (request.path);
        // Copied under the lock, so a later setReply cannot change a reply while it is being sent;
        // unknown paths get a plain-text 404.
        reply = found != replies.end() ? found->second : Reply { 404, "not found", "text/plain" };
    }

    // Recorded before anything is sent back, so even a stalled request shows up in requests().
    const auto index = record (request);

    const auto sendAll = [socket] (const std::string& text)
    {
        // MSG_NOSIGNAL makes a send to a hung-up client fail instead of raising SIGPIPE; a short
        // send also counts as a failure.
        return ::send (socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (text.size());
    };

    // Waits, or gives up when the client hangs up or the server stops.
    const auto waitFor = [&] (std::chrono::milliseconds time)
    {
        // Checks every 5 ms. A hang-up flags the recorded request as closedByClient, which tests
        // read through requests().
        const auto end = std::chrono::steady_clock::now() + time;

        while (std::chrono::steady_clock::now() < end)
        {
            if (stopping)
                return false;

            if (clientHasClosed (socket))
            {
                markClosedByClient (index);
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return true;
    };

    if (reply.behaviour == Behaviour::stall)
    {
        // Never replies: it repeats 100 ms waits until the client hangs up, which flags the
        // request, or until the server stops.
        while (waitFor (std::chrono::milliseconds (100))) {}
        return;
    }

    // For status 302 with location "/b" this builds "HTTP/1.1 302 Found", then Content-Type,
    // Content-Length, "Location: /b" and "Connection: close" lines, then a blank line.
    std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";

    if (reply.sendLength)
        head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

    if (! reply.location.empty())
        head += "Location: " + reply.location + "\r\n";

    // Connection: close and the shutdown after the body end the reply; when sendLength is false,
    // that close is the body's only end.
    head += "Connection: close\r\n\r\n";

    if (! sendAll (head))
        return;

    switch (reply.behaviour)
    {
        case Behaviour::reply:
            sendAll (reply.body);
            break;

        case Behaviour::trickle:
            // Sends one byte, then waits 100 ms, so a 10-byte body takes about a second; it stops
            // early if the client hangs up or the server stops.
            for (char c : reply.body)
                if (! sendAll (std::string (1, c)) || ! waitFor (std::chrono::milliseconds (100)))
                    return;
            break;

        case Behaviour::closeMidBody:
            // Content-Length announced the whole body, so the client gets fewer bytes than
            // promised before the close: 5 of an 11-byte body.
            sendAll (reply.body.substr (0, reply.body.size() / 2));
            break;

        // Returned earlier; listed so that the switch names every Behaviour.
        case Behaviour::stall:
            break;
    }

    ::shutdown (socket, SHUT_WR);
}
} // namespace testing_support
