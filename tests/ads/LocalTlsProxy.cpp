/*
 * Runs a TLS front end on a loopback port and passes each decrypted connection on to a plain HTTP
 * server's port. The constructor makes a fresh P-256 key and a self-signed certificate, writes the
 * certificate as PEM to a temporary file, builds the server SSL context, and only then starts
 * accepting. Each accepted client is handled by relay on its own thread: the TLS handshake, a
 * plain connection to the server, then copying bytes both ways until either side ends. Both
 * sockets of each relay are kept in openSockets under mutex, so the destructor can shut them down
 * and unblock the threads before joining them.
 */
#include "LocalTlsProxy.h"
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testing_support
{
namespace
{
// Casts the context field, stored as void*, back to its OpenSSL type.
SSL_CTX* asContext (void* context) { return static_cast<SSL_CTX*> (context); }

// Builds an X.509 v3 extension from its text form, with the certificate as both subject and
// issuer, which the "hash" key identifier needs; the unique_ptr frees the built extension on every
// path.
void addExtension (X509* certificate, int nid, const char* value)
{
    X509V3_CTX settings;
    X509V3_set_ctx_nodb (&settings);
    X509V3_set_ctx (&settings, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype (&X509_EXTENSION_free)> extension (
        X509V3_EXT_conf_nid (nullptr, &settings, nid, value), &X509_EXTENSION_free);

    if (extension == nullptr || X509_add_ext (certificate, extension.get(), -1) != 1)
        throw std::runtime_error ("cannot add a certificate extension");
}

// A certificate that names 127.0.0.1 as its address (clients check the
// subject's alternative names, not its common name) and is valid from an hour
// ago to a day from now, whatever the clock says.
X509* makeCertificate (EVP_PKEY* key)
{
    X509* certificate = X509_new();

    if (certificate == nullptr)
        throw std::runtime_error ("no certificate");

    // The value 2 is the zero-based encoding of X.509 version 3, the version that carries
    // extensions.
    X509_set_version (certificate, 2);
    // A random serial in the range 0 to 2^30 - 1.
    ASN1_INTEGER_set (X509_get_serialNumber (certificate), static_cast<long> (juce::Random::getSystemRandom().nextInt (1 << 30)));
    X509_gmtime_adj (X509_getm_notBefore (certificate), -3600);
    X509_gmtime_adj (X509_getm_notAfter (certificate), 24 * 3600);
    X509_set_pubkey (certificate, key);

    auto* name = X509_get_subject_name (certificate);
    X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
    // Setting the issuer to the subject's own name makes the certificate self-signed.
    X509_set_issuer_name (certificate, name);

    addExtension (certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension (certificate, NID_subject_key_identifier, "hash");
    addExtension (certificate, NID_subject_alt_name, "IP:127.0.0.1");

    // X509_sign returns 0 on failure; the certificate is freed before the throw because no caller
    // owns it yet.
    if (X509_sign (certificate, key, EVP_sha256()) == 0)
    {
        X509_free (certificate);
        throw std::runtime_error ("cannot sign the certificate");
    }

    return certificate;
}

int connectToLoopback (int port)
{
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (static_cast<uint16_t> (port));

    if (socket >= 0 && ::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        return socket;

    if (socket >= 0)
        ::close (socket);

    return -1;
}
} // namespace

LocalTlsProxy::LocalTlsProxy (int httpServerPort) : serverPort (httpServerPort)
{
    // A new key is generated for every proxy, so no key material is kept on disk or shared between
    // proxies.
    std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)> key (EVP_EC_gen ("P-256"), &EVP_PKEY_free);

    if (key == nullptr)
        throw std::runtime_error ("no key");

    std::unique_ptr<X509, decltype (&X509_free)> cert (makeCertificate (key.get()), &X509_free);

    {
        // The inner scope closes the file at once, so the PEM is complete on disk before the
        // constructor returns.
        std::unique_ptr<FILE, decltype (&std::fclose)> file (
            std::fopen (certificate.getFile().getFullPathName().toRawUTF8(), "w"), &std::fclose);

        if (file == nullptr || PEM_write_X509 (file.get(), cert.get()) != 1)
            throw std::runtime_error ("cannot write the certificate");
    }

    auto* ssl = SSL_CTX_new (TLS_server_method());
    context = ssl;

    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the
    // unique_ptrs can still free key and certificate when the constructor ends.
    if (ssl == nullptr
        || SSL_CTX_use_certificate (ssl, cert.get()) != 1
        || SSL_CTX_use_PrivateKey (ssl, key.get()) != 1)
    {
        SSL_CTX_free (ssl);
        throw std::runtime_error ("cannot set up TLS");
    }

    // Listening starts last, so no connection can arrive before the context is ready.
    listener = listenOnLoopback (port);
    acceptor = std::thread ([this] { acceptLoop(); });
}

LocalTlsProxy::~LocalTlsProxy()
{
    stopping = true;
    // The acceptor is joined first, so openSockets and connections cannot grow while they are
    // being shut down and swapped.
    acceptor.join();

    std::vector<std::thread> running;
    {
        const std::lock_guard<std::mutex> guard (mutex);

        // Shutting down both directions makes blocked reads and writes in relay threads return at
        // once, so the joins below do not wait on a silent peer.
        for (auto socket : openSockets)
            ::shutdown (socket, SHUT_RDWR);

        running.swap (connections);
    }

    for (auto& t : running)
        t.join();

    ::close (listener);
    SSL_CTX_free (asContext (context));
}

juce::String LocalTlsProxy::url (const std::string& path) const
{
    return "https://127.0.0.1:" + juce::String (port) + juce::String (path);
}

// The socket leaves openSockets under the lock before it is closed, so the destructor never shuts
// down a descriptor number that was already closed and perhaps reused.
void LocalTlsProxy::forget (int socket)
{
    const std::lock_guard<std::mutex> guard (mutex);
    openSockets.erase (socket);
    ::close (socket);
}

void LocalTlsProxy::acceptLoop()
{
    acceptUntilStopped (listener, stopping, [this] (int client)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        openSockets.insert (client);
        // The client socket is registered here and the server socket in relay; forget closes the
        // client once relay returns, by whatever path.
        connections.emplace_back ([this, client] { relay (client); forget (client); });
    });
}

void LocalTlsProxy::relay (int client)
{
    // OpenSSL writes with plain write(): to a client that has hung up, that
    // raises SIGPIPE, which would end the test program. Blocked here, it only
    // makes the write fail, and dies with this thread.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    std::unique_ptr<SSL, decltype (&SSL_free)> tls (SSL_new (asContext (context)), &SSL_free);

    // A failed handshake ends the relay before the server is contacted, so the HTTP server sees no
    // connection at all.
    if (tls == nullptr || SSL_set_fd (tls.get(), client) != 1 || SSL_accept (tls.get()) != 1)
        return;

    const int server = connectToLoopback (serverPort);

    if (server < 0)
        return;

    {
        const std::lock_guard<std::mutex> guard (mutex);

        // This check uses the lock the destructor holds while shutting sockets down: either the
        // server socket is added before that pass and gets shut down there, or stopping is seen
        // here and the socket is closed now.
        if (stopping)
        {
            ::close (server);
            return;
        }

        openSockets.insert (server);
    }

    char buffer[16384];

    while (! stopping)
    {
        // Bytes already decrypted wait inside OpenSSL, where poll cannot see them.
        pollfd waiting[] { { client, POLLIN, 0 }, { server, POLLIN, 0 } };

        // poll is skipped while OpenSSL holds decrypted bytes; otherwise its 20 ms timeout lets
        // the loop re-check stopping.
        if (SSL_pending (tls.get()) == 0 && ::poll (waiting, 2, 20) <= 0)
            continue;

        if (SSL_pending (tls.get()) > 0 || (waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            const int got = SSL_read (tls.get(), buffer, sizeof (buffer));

            if (got <= 0)
                break; // the client hung up (or broke the connection)

            // A failed or short send to the server ends the relay.
            if (::send (server, buffer, static_cast<size_t> (got), MSG_NOSIGNAL) != got)
                break;
        }

        if ((waiting[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            const auto got = ::recv (server, buffer, sizeof (buffer), 0);

            if (got <= 0)
            {
                // The server closed after its answer; SSL_shutdown sends the TLS close notice, so
                // the client sees a clean end of stream rather than a broken one.
                SSL_shutdown (tls.get()); // the server's answer is complete
                break;
            }

            // Partial writes are off by default, so SSL_write returns the full count on success;
            // anything else ends the relay.
            if (SSL_write (tls.get(), buffer, static_cast<int> (got)) != got)
                break;
        }
    }

    // Empties this thread's OpenSSL error queue, which failed reads or writes on this connection
    // may have filled.
    ERR_clear_error();
    // Only the server socket is closed here; the client socket is closed by forget, in the thread
    // started by acceptLoop.
    forget (server);
}
} // namespace testing_support
