/*
 * Binds a loopback listener in the constructor and runs a thread that accepts, counts and at once
 * closes each connection; the destructor sets stopping and joins that thread before closing the
 * listener.
 */
#include "ConnectionCounter.h"
#include "LocalHttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace testing_support
{
ConnectionCounter::ConnectionCounter()
{
    listener = listenOnLoopback (port);
    acceptor = std::thread ([this] { acceptLoop(); });
}

ConnectionCounter::~ConnectionCounter()
{
    stopping = true;
    acceptor.join();
    ::close (listener);
}

juce::String ConnectionCounter::url (const std::string& scheme, const std::string& path) const
{
    return juce::String (scheme) + "://127.0.0.1:" + juce::String (port) + juce::String (path);
}

void ConnectionCounter::acceptLoop()
{
    acceptUntilStopped (listener, stopping, [this] (int socket)
    {
        ++accepted;
        ::close (socket);
    });
}
} // namespace testing_support
