#include "ConnectionCounter.h"
#include "LocalHttpServer.h"

#include <poll.h>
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
    while (! stopping)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        const int socket = ::accept (listener, nullptr, nullptr);

        if (socket < 0)
            continue;

        ++accepted;
        ::close (socket);
    }
}
} // namespace testing_support
