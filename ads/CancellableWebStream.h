#pragma once

#include "ads/CurlWebStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

// One blocking web request made on a worker thread, which another thread can
// abort at any moment: the current connection is kept under a lock so that the
// owner reaches it without ever waiting for the network itself. The connection
// is a CurlWebStream, whose cancel returns at once even while a name lookup is
// waiting for an answer; JUCE's own stream waits for the lookup to end.
class CancellableWebStream
{
public:
    using Parameters = std::vector<std::pair<juce::String, juce::String>>;

    // A reply longer than this is treated as a failed request: the replies we
    // expect are a few hundred bytes, and a server must not be able to make us
    // hold an unbounded amount of memory.
    static constexpr juce::int64 maxReplyBytes = 64 * 1024;

    CancellableWebStream();
    ~CancellableWebStream();

    // Runs on the worker thread. Returns the reply body as text (see
    // WebReplyText), or an empty text when it is not text, on any failure or
    // when the thread has been asked to exit.
    juce::String fetch (const juce::URL& url, const Parameters& parameters, const juce::String& requestKind);

    // Worker thread: makes a new connection on the address the current one,
    // unless the thread has been asked to exit or the address is not a web
    // address (see WebAddress). The connection stays owned here; nothing has
    // been sent yet.
    CurlWebStream* open (const juce::URL& address, bool parametersInBody);

    // Any thread; never waits for the network.
    void cancel();

    // Reads a connected stream to its end, giving up when the thread is asked
    // to exit, the stream fails, or the body grows beyond the limit.
    static bool readBody (CurlWebStream& source, juce::Thread& thread,
                          juce::int64 maxBytes, juce::MemoryOutputStream& body);

private:
    juce::CriticalSection lock;
    std::unique_ptr<CurlWebStream> stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CancellableWebStream)
};
