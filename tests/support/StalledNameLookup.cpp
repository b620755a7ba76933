#include "support/StalledNameLookup.h"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
struct LookupState
{
    std::mutex lock;
    std::condition_variable changed;
    long generation = 0; // of the latest StalledNameLookup made
    long released = 0;   // every generation up to this one is let go
    int started = 0;
    int returned = 0;
    pid_t latestThread = 0;
};

// A held lookup may still wait here when the program exits, in a thread that
// outlives every static destructor: the state is therefore never destroyed.
LookupState& state()
{
    static auto* const instance = new LookupState();
    return *instance;
}

bool isInvalidName (const char* node)
{
    if (node == nullptr)
        return false;

    std::string name (node);

    if (! name.empty() && name.back() == '.')
        name.pop_back();

    std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    const std::string suffix = ".invalid";
    return name == "invalid" || (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

using LookupFunction = int (*) (const char*, const char*, const addrinfo*, addrinfo**);

// The C library's own, found past this program. A sanitizer's interceptor of
// the same name is a weak definition that this program's replaces, so the
// next one is the C library's.
LookupFunction systemLookup()
{
    static const auto function = reinterpret_cast<LookupFunction> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return function;
}
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (! isInvalidName (node))
    {
        const auto function = systemLookup();
        return function != nullptr ? function (node, service, hints, result) : EAI_SYSTEM;
    }

    auto& s = state();
    std::unique_lock<std::mutex> held (s.lock);
    const auto generation = s.generation;
    ++s.started;
    s.latestThread = static_cast<pid_t> (::syscall (SYS_gettid));
    s.changed.wait_for (held, std::chrono::milliseconds (testing_support::StalledNameLookup::holdLimitMs),
                        [&] { return s.released >= generation; });
    ++s.returned;

    if (result != nullptr)
        *result = nullptr;

    return EAI_NONAME;
}

namespace testing_support
{
StalledNameLookup::StalledNameLookup()
{
    auto& s = state();
    const std::lock_guard<std::mutex> held (s.lock);
    generation = ++s.generation;
}

StalledNameLookup::~StalledNameLookup()
{
    release();
}

void StalledNameLookup::release()
{
    auto& s = state();
    const std::lock_guard<std::mutex> held (s.lock);
    s.released = std::max (s.released, generation);
    s.changed.notify_all();
}

int StalledNameLookup::started()
{
    auto& s = state();
    const std::lock_guard<std::mutex> held (s.lock);
    return s.started;
}

int StalledNameLookup::returned()
{
    auto& s = state();
    const std::lock_guard<std::mutex> held (s.lock);
    return s.returned;
}

pid_t StalledNameLookup::latestThread()
{
    auto& s = state();
    const std::lock_guard<std::mutex> held (s.lock);
    return s.latestThread;
}

bool StalledNameLookup::isRunning (pid_t thread)
{
    return thread > 0 && ::access (("/proc/self/task/" + std::to_string (thread)).c_str(), F_OK) == 0;
}
} // namespace testing_support
