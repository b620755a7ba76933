// Under AddressSanitizer every host test ends with a leak check that scans each
// thread's thread-local blocks, those of the loaded bundles too. clang 14's
// runtime guesses the extent of such a block from the 16 bytes in front of it
// whenever it starts 16 bytes into a page, which on this C library is the
// allocator's own chunk header: the check then scans a range that is not
// memory and dies. Where the block lands is up to the heap, so the hosted tests
// met it now and then; here it is made to land there every time.

#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t misreadOffset = 16;

using TouchFunction = long* (*)();

// Makes the calling thread's copy of the module's block start where the runtime
// misreads it, and leaves in the block the only pointer to a fresh allocation.
// Out of line, so that once it returns nothing of it is left where the check
// scans the thread's stack. Returns the block's offset into its page.
__attribute__ ((noinline)) std::uintptr_t placeBlockAndHoldOnlyInIt (TouchFunction touch)
{
    // Chunks of the block's size at that offset are freed last, so that the
    // block's allocation takes one of them (this program is built to run
    // without a quarantine, so freed chunks are reused at once).
    std::vector<void*> others, atTheOffset;
    others.reserve (1 << 16);
    atTheOffset.reserve (8);

    while (atTheOffset.size() < 8 && others.size() < others.capacity())
    {
        auto* chunk = std::malloc (sizeof (long[2]));
        (reinterpret_cast<std::uintptr_t> (chunk) % pageSize == misreadOffset ? atTheOffset : others).push_back (chunk);
    }

    for (auto* chunk : atTheOffset)
        std::free (chunk);

    auto* block = touch();

    for (auto* chunk : others)
        std::free (chunk);

    block[0] = static_cast<long> (reinterpret_cast<std::intptr_t> (std::malloc (100)));
    return reinterpret_cast<std::uintptr_t> (block) % pageSize;
}

TEST (LeakCheckWithBundleThreadLocals, SurvivesABlockThatStartsSixteenBytesIntoAPageAndStillScansIt)
{
    void* module = dlopen (VONTA_THREAD_LOCAL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    auto touch = reinterpret_cast<TouchFunction> (dlsym (module, "touchThreadLocalBlock"));
    ASSERT_NE (touch, nullptr) << dlerror();

    // A thread of its own, alive through the check, as a bundle's threads are
    // when a host test ends: its blocks are reachable only from its own
    // thread-local area.
    std::mutex mutex;
    std::condition_variable changed;
    std::uintptr_t offset = pageSize;
    bool placed = false, released = false;

    std::thread worker ([&]
    {
        const auto blockOffset = placeBlockAndHoldOnlyInIt (touch);
        std::unique_lock lock (mutex);
        offset = blockOffset;
        placed = true;
        changed.notify_all();
        changed.wait (lock, [&] { return released; });
    });

    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [&] { return placed; });
    }

    EXPECT_EQ (offset, misreadOffset) << "the thread-local block did not land where the leak check misreads it, so this run proves nothing";
    // Dies here if the runtime misreads the block; reports a leak if the
    // block's contents are not scanned.
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0);

    {
        std::lock_guard lock (mutex);
        released = true;
    }

    changed.notify_all();
    worker.join();
}
} // namespace
