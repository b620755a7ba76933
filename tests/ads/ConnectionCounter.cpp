#include "ConnectionCounter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support
{
ConnectionCounter::ConnectionCounter()
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);

    if (listener < 0)
        throw std::runtime_error ("no socket");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    }

    port = ntohs (address.sin_port);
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
