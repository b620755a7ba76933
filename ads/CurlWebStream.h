#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One HTTP or HTTPS request on libcurl's multi interface, driven by the thread
// that calls connect and read, and stoppable from any other thread at any
// moment. Unlike JUCE's stream, neither cancel nor the destructor ever waits
// for the network: a name lookup that gets no answer is left to finish on its
// own in libcurl's resolver thread, which touches nothing of ours.
//
// Every hop, redirects included, is http or https, and redirects are bounded.
// A request that starts on https stays on https: a redirect to plain http
// would resend what was meant to be private (a POST body after a 307 or 308)
// in the clear, so it fails the request instead.
class CurlWebStream
{
public:
    static constexpr long maxRedirects = 5;

   #if VONTA_TEST_HOOKS
    // Test builds can trust one more certificate authority, so that https can be
    // tested against a server on 127.0.0.1 with a certificate of the test's own.
    // The file takes the place of libcurl's CA bundle (the system's CA folder
    // still counts) and verification stays on. An empty file brings back the
    // bundle.
    static void setExtraCaFileForTests (const juce::File& caFile);
   #endif

    // With parametersInBody the address's parameters travel as a form-encoded
    // POST body, otherwise as the query of a GET. Nothing is sent yet.
    CurlWebStream (const juce::URL& address, bool parametersInBody);
    ~CurlWebStream();

    // Requesting thread: sends the request and waits until the reply's status
    // is known (its first body bytes or its end). False on any failure or
    // after cancel.
    bool connect();

    // Requesting thread, after connect.
    int getStatusCode() const;
    juce::int64 getTotalLength() const; // -1 when the reply gives no length
    bool isError() const;
    bool isExhausted() const;
    int read (void* destination, int maxBytes);

    // Any thread, any time; never waits. A connect or read under way returns
    // promptly and the stream counts as failed from then on.
    void cancel();

private:
    // One round of work: lets libcurl advance, then waits for the network
    // (or a cancel) only while nothing came in.
    void step();
    void collectResult();
    static size_t receive (char* data, size_t size, size_t count, void* self);

    void* multi = nullptr;
    void* easy = nullptr;
    juce::MemoryBlock postBody;
    juce::MemoryBlock received;
    bool finished = false;
    bool failed = false;
    int statusCode = 0;
    juce::int64 totalLength = -1;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlWebStream)
};
