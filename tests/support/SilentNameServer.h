#pragma once

#include <atomic>
#include <thread>

namespace testing_support
{
// A name server that never answers: a UDP socket on 127.0.0.1:53 that reads
// and counts the queries. Only programs run through
// tests/support/with-silent-name-server.sh may open it and send their lookups here.
class SilentNameServer
{
public:
    SilentNameServer();
    ~SilentNameServer();

    bool isListening() const { return bound; }
    int queries() const { return received.load(); }

    // Whether this program runs where every name lookup comes here.
    static bool isTheOnlyNameServer();

private:
    void readQueries();

    int socket = -1;
    bool bound = false;
    std::atomic<bool> stopping { false };
    std::atomic<int> received { 0 };
    std::thread reader;
};
} // namespace testing_support
