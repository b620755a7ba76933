#include "ads/CurlWebStream.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace
{
// A cancelled name lookup keeps running in a thread of libcurl's own until the
// name server answers or gives up, long after the stream, and maybe the whole
// plug-in, is gone. Once a request has been made, libcurl therefore stays
// mapped for the life of the process, whoever unloads whom.
void keepLibcurlLoaded()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<void*> (&curl_multi_init), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool prepareLibcurl()
{
    // Thread-safe in this libcurl; done once here so that no request pays for it
    // at a time when another thread might be starting one.
    static const bool ready = []
    {
        keepLibcurlLoaded();
        return curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();

    return ready;
}

// The form encoding that JUCE gives a URL's parameters.
juce::String formEncodedParameters (const juce::URL& url)
{
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    juce::String encoded;

    for (int i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            encoded << '&';

        encoded << juce::URL::addEscapeChars (names[i], true);

        if (values[i].isNotEmpty())
            encoded << '=' << juce::URL::addEscapeChars (values[i], true);
    }

    return encoded;
}

CURLM* asMulti (void* handle) { return static_cast<CURLM*> (handle); }
CURL* asEasy (void* handle)   { return static_cast<CURL*> (handle); }

constexpr const char* webProtocols = "http,https";
constexpr const char* secureProtocols = "https";

// Where a request may be redirected: from http anywhere on the web, from https
// (or anything else) only to https.
const char* redirectProtocolsFor (const juce::URL& address)
{
    return address.getScheme().equalsIgnoreCase ("http") ? webProtocols : secureProtocols;
}

#if VONTA_TEST_HOOKS
std::mutex extraCaMutex;
juce::String extraCaPath;

juce::String extraCaFile()
{
    const std::lock_guard<std::mutex> guard (extraCaMutex);
    return extraCaPath;
}
#endif
} // namespace

#if VONTA_TEST_HOOKS
void CurlWebStream::setExtraCaFileForTests (const juce::File& caFile)
{
    const std::lock_guard<std::mutex> guard (extraCaMutex);
    extraCaPath = caFile == juce::File() ? juce::String() : caFile.getFullPathName();
}
#endif

CurlWebStream::CurlWebStream (const juce::URL& address, bool parametersInBody)
{
    if (! prepareLibcurl())
    {
        failed = true;
        return;
    }

    multi = curl_multi_init();
    easy = curl_easy_init();

    if (multi == nullptr || easy == nullptr)
    {
        failed = true;
        return;
    }

    auto* handle = asEasy (easy);
    const auto target = address.toString (! parametersInBody);
    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

    bool ok = curl_easy_setopt (handle, CURLOPT_URL, target.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, webProtocols) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocolsFor (address)) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
           // Removing the request must not wait for a name lookup in progress.
           && curl_easy_setopt (handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &CurlWebStream::receive) == CURLE_OK
           && curl_easy_setopt (handle, CURLOPT_WRITEDATA, this) == CURLE_OK;

   #if VONTA_TEST_HOOKS
    // libcurl copies the text, so the local copy may go at the end of the block.
    if (const auto caFile = extraCaFile(); ok && caFile.isNotEmpty())
        ok = curl_easy_setopt (handle, CURLOPT_CAINFO, caFile.toRawUTF8()) == CURLE_OK;
   #endif

    if (ok && parametersInBody)
    {
        const auto body = formEncodedParameters (address);
        postBody.append (body.toRawUTF8(), body.getNumBytesAsUTF8());

        ok = curl_easy_setopt (handle, CURLOPT_POST, 1L) == CURLE_OK
          && curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (postBody.getSize())) == CURLE_OK
          && curl_easy_setopt (handle, CURLOPT_POSTFIELDS, postBody.getSize() > 0 ? postBody.getData() : "") == CURLE_OK;
    }

    if (! ok || curl_multi_add_handle (asMulti (multi), handle) != CURLM_OK)
        failed = true;
}

CurlWebStream::~CurlWebStream()
{
    if (easy != nullptr)
    {
        if (multi != nullptr)
            curl_multi_remove_handle (asMulti (multi), asEasy (easy));

        curl_easy_cleanup (asEasy (easy));
    }

    if (multi != nullptr)
        curl_multi_cleanup (asMulti (multi));
}

size_t CurlWebStream::receive (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<CurlWebStream*> (self);
    const auto bytes = size * count;

    // Returning less than was given makes libcurl end the transfer.
    if (stream.cancelled)
        return 0;

    stream.received.append (data, bytes);
    return bytes;
}

void CurlWebStream::cancel()
{
    cancelled = true;

    if (multi != nullptr)
        curl_multi_wakeup (asMulti (multi));
}

void CurlWebStream::collectResult()
{
    int remaining = 0;

    while (auto* message = curl_multi_info_read (asMulti (multi), &remaining))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        {
            finished = true;
            failed = failed || message->data.result != CURLE_OK;
        }
    }
}

void CurlWebStream::step()
{
    if (cancelled)
    {
        failed = true;
        return;
    }

    int running = 0;

    if (curl_multi_perform (asMulti (multi), &running) != CURLM_OK)
    {
        failed = true;
        return;
    }

    collectResult();

    if (finished || failed || received.getSize() > 0 || cancelled)
        return;

    // Wakes up on network activity, on libcurl's own timers and on cancel; the
    // limit only bounds how long a missed wake-up could go unnoticed.
    if (curl_multi_poll (asMulti (multi), nullptr, 0, 1000, nullptr) != CURLM_OK)
        failed = true;
}

bool CurlWebStream::connect()
{
    if (multi == nullptr || easy == nullptr)
        failed = true;

    while (! failed && ! finished && received.getSize() == 0)
        step();

    if (cancelled)
        failed = true;

    if (failed)
        return false;

    long status = 0;

    if (curl_easy_getinfo (asEasy (easy), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        statusCode = static_cast<int> (status);

    curl_off_t length = -1;

    if (curl_easy_getinfo (asEasy (easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        totalLength = static_cast<juce::int64> (length);

    return true;
}

int CurlWebStream::getStatusCode() const        { return statusCode; }
juce::int64 CurlWebStream::getTotalLength() const { return totalLength; }
bool CurlWebStream::isError() const             { return failed || cancelled; }
bool CurlWebStream::isExhausted() const         { return (isError() || finished) && received.getSize() == 0; }

int CurlWebStream::read (void* destination, int maxBytes)
{
    if (maxBytes <= 0 || multi == nullptr || easy == nullptr)
        return 0;

    while (received.getSize() == 0 && ! finished && ! failed)
        step();

    // An empty block has no storage at all, so nothing is copied from it.
    if (cancelled || received.getSize() == 0)
        return 0;

    const auto bytes = juce::jmin (static_cast<size_t> (maxBytes), received.getSize());
    std::memcpy (destination, received.getData(), bytes);
    received.removeSection (0, bytes);
    return static_cast<int> (bytes);
}
