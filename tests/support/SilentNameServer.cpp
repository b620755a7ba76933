#include "support/SilentNameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support
{
SilentNameServer::SilentNameServer()
{
    socket = ::socket (AF_INET, SOCK_DGRAM, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (53);
    bound = socket >= 0 && ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

    if (bound)
        reader = std::thread ([this] { readQueries(); });
}

SilentNameServer::~SilentNameServer()
{
    stopping = true;

    if (reader.joinable())
        reader.join();

    if (socket >= 0)
        ::close (socket);
}

bool SilentNameServer::isTheOnlyNameServer()
{
    std::ifstream file ("/etc/resolv.conf");
    std::stringstream text;
    text << file.rdbuf();
    // Only a file holding exactly this one line counts; any other content, or an unreadable file,
    // gives false.
    return text.str() == "nameserver 127.0.0.1\n";
}

void SilentNameServer::readQueries()
{
    while (! stopping)
    {
        pollfd waiting { socket, POLLIN, 0 };

        // The 20 ms timeout limits how long the destructor's join waits after stopping is set.
        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        char query[512];

        if (::recv (socket, query, sizeof (query), 0) > 0)
            ++received;
    }
}
} // namespace testing_support
