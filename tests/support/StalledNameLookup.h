#pragma once

#include <sys/types.h>

namespace testing_support
{
// Name lookups that get no answer, as on a network whose name server is down,
// made inside this program with no privilege and no network of its own: the
// program defines getaddrinfo itself (tests/support/StalledNameLookup.cpp;
// link that file into the test program and export the symbol, so that
// libcurl, also the copy a hosted plug-in brings, binds to it). A lookup of a
// name under .invalid, a name that never resolves anywhere, is held while a
// StalledNameLookup made before it began is alive and not released; then it
// returns with no address. Every other name goes to the C library's lookup.
class StalledNameLookup
{
public:
    StalledNameLookup();
    ~StalledNameLookup();

    // Lets the lookups begun while this was the latest one made, and any
    // earlier, return with no address. Destroying it does the same.
    void release();

    // Lookups of .invalid names that have begun, and that have returned, in
    // this process so far.
    static int started();
    static int returned();

    // The thread that began the latest lookup of an .invalid name.
    static pid_t latestThread();

    // Whether the thread with the given id is still running in this process.
    static bool isRunning (pid_t thread);

    // A held lookup gives up after this long, as a resolver does, so that a
    // close that waits for the lookup ends (and fails its test) instead of
    // hanging forever. Long enough that a loaded machine, where opening a
    // hosted editor alone can take seconds, still finishes its test first.
    static constexpr int holdLimitMs = 30000;

    StalledNameLookup (const StalledNameLookup&) = delete;
    StalledNameLookup& operator= (const StalledNameLookup&) = delete;

private:
    long generation = 0;
};
} // namespace testing_support
