#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{
// A TCP socket listening on 127.0.0.1 at a port the system picks, which is
// stored in port; throws when none can be had.
int listenOnLoopback (int& port);

// Accepts connections on the listener until stopping is set, handing each
// accepted socket to onClient; looks at stopping at least every 20 ms.
void acceptUntilStopped (int listener, const std::atomic<bool>& stopping, const std::function<void (int socket)>& onClient);

// A small HTTP/1.1 server on 127.0.0.1 at a port the system picks. It answers
// each path with a scripted reply, records every request it receives, and can
// misbehave the ways real servers do: never answer, answer one byte at a time,
// or close the connection in the middle of the body. Unknown paths get 404.
class LocalHttpServer
{
public:
    enum class Behaviour
    {
        reply,        // the whole reply at once
        stall,        // reads the request, then never answers
        trickle,      // headers, then one byte of the body every 100 ms
        closeMidBody  // headers promising the whole body, half of it, then close
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        Behaviour behaviour = Behaviour::reply;
        bool sendLength = true; // without it the body ends when the connection closes
        std::string location {}; // sent as the Location header when not empty
    };

    struct Request
    {
        std::string method, path, query, body;
        bool closedByClient = false; // the client hung up before the reply ended
    };

    LocalHttpServer();
    ~LocalHttpServer();

    void setReply (const std::string& path, Reply reply);

    // "http://127.0.0.1:<port>" followed by the path.
    juce::String url (const std::string& path) const;
    int portNumber() const { return port; }

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo (const std::string& path) const;

private:
    void acceptLoop();
    void serve (int socket);
    size_t record (Request request);
    void markClosedByClient (size_t index);
    bool clientHasClosed (int socket) const;

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::vector<Request> received;
    std::vector<std::thread> connections;
    std::thread acceptor;
};
} // namespace testing_support
