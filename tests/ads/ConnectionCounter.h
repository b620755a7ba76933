#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>

namespace testing_support
{
// A TCP listener on 127.0.0.1 that counts the connections it receives and
// closes each at once without a word: where a request must never arrive, for
// example an FTP address that a web server redirects to.
class ConnectionCounter
{
public:
    ConnectionCounter();
    ~ConnectionCounter();

    // scheme + "://127.0.0.1:<port>" + path
    juce::String url (const std::string& scheme, const std::string& path) const;

    int connections() const { return accepted.load(); }

private:
    void acceptLoop();

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::thread acceptor;
};
} // namespace testing_support
