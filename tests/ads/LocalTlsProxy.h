#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{
// https on 127.0.0.1 in front of a plain HTTP server on 127.0.0.1: each TLS
// connection it accepts is passed on, decrypted, to the server's port, and the
// server's answer goes back encrypted. A client that hangs up is seen by the
// server as a client that hangs up.
//
// Its key and self-signed certificate for 127.0.0.1 are made when it starts,
// so there is no committed certificate to expire; certificateFile() holds the
// certificate as PEM for a client to trust. Throws when it cannot start.
class LocalTlsProxy
{
public:
    explicit LocalTlsProxy (int serverPort);
    ~LocalTlsProxy();

    // "https://127.0.0.1:<port>" followed by the path.
    juce::String url (const std::string& path) const;

    juce::File certificateFile() const { return certificate.getFile(); }

private:
    void acceptLoop();
    void relay (int client);
    void forget (int socket);

    int serverPort = 0;
    int listener = -1;
    int port = 0;
    void* context = nullptr; // SSL_CTX
    juce::TemporaryFile certificate { ".pem" };
    std::atomic<bool> stopping { false };

    std::mutex mutex;
    std::set<int> openSockets; // shut down on destruction, so that no relay stays blocked
    std::vector<std::thread> connections;
    std::thread acceptor;
};
} // namespace testing_support
