#include "ads/CancellableWebStream.h"

#include "ads/WebAddress.h"
#include "ads/WebReplyText.h"
#include "core/Constants.h"

CancellableWebStream::CancellableWebStream() = default;

CancellableWebStream::~CancellableWebStream()
{
    {
        const juce::ScopedLock scopedLock (lock);

        if (stream != nullptr)
            stream->cancel();
    }

    stream.reset();
}

void CancellableWebStream::cancel()
{
    const juce::ScopedLock scopedLock (lock);

    if (stream != nullptr)
        stream->cancel();
}

CurlWebStream* CancellableWebStream::open (const juce::URL& address, bool parametersInBody)
{
    const juce::ScopedLock scopedLock (lock);

    // Tested under the lock that cancel() takes: either the exit request is
    // seen here, or the cancel that follows it reaches the new connection.
    if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
        return nullptr;

    // Some addresses come from the server's replies; a file or any other scheme
    // would let it make us read local data. What is judged is the address as
    // the connection is given it: parameters sent in the body are no part of it.
    if (! WebAddress::isWebAddress (address.toString (! parametersInBody)))
        return nullptr;

    stream = std::make_unique<CurlWebStream> (address, parametersInBody);
    return stream.get();
}

bool CancellableWebStream::readBody (CurlWebStream& source, juce::Thread& thread,
                                     juce::int64 maxBytes, juce::MemoryOutputStream& body)
{
    if (source.getTotalLength() > maxBytes)
        return false;

    constexpr int chunkBytes = 8192;
    juce::HeapBlock<char> buffer (chunkBytes);

    for (;;)
    {
        if (source.isExhausted() || source.isError() || thread.threadShouldExit())
            break;

        const auto bytesRead = source.read (buffer.get(), chunkBytes);

        if (bytesRead < 1)
            break;

        body.write (buffer.get(), static_cast<size_t> (bytesRead));

        if (static_cast<juce::int64> (body.getDataSize()) > maxBytes)
            return false;
    }

    // A connection that closes before the promised length is an error here,
    // not a short reply.
    return ! thread.threadShouldExit() && ! source.isError();
}

juce::String CancellableWebStream::fetch (const juce::URL& url, const Parameters& parameters, const juce::String& requestKind)
{
    auto address = url;

    for (const auto& [name, value] : parameters)
        address = address.withParameter (name, value);

    auto* current = open (address, requestKind == constants::postRequestKind());

    if (current == nullptr)
        return {};

    if (! current->connect())
        return {};

    auto* thread = juce::Thread::getCurrentThread();

    if (thread == nullptr || ! thread->isThreadRunning() || thread->threadShouldExit())
        return {};

    if (current->isError() || current->getStatusCode() != 200)
        return {};

    juce::MemoryOutputStream body;

    if (! readBody (*current, *thread, maxReplyBytes, body))
        return {};

    // A body that is not text is no reply.
    return WebReplyText::fromBytes (body.getData(), body.getDataSize());
}
