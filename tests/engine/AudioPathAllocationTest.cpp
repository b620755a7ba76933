// Counts heap allocations and mutex locks made on the calling thread while a
// block is processed. This program replaces the global allocation functions
// and the mutex entry points, so it holds nothing but these tests.
#include "EngineTestFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include <dlfcn.h>
#include <pthread.h>

// A sanitizer's runtime interposes malloc and the mutexes itself. g++ says so
// with __SANITIZE_*__, clang with __has_feature.
#if defined(__has_feature)
 #define VONTA_HAS_FEATURE(x) __has_feature (x)
#else
 #define VONTA_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) \
    || VONTA_HAS_FEATURE (address_sanitizer) || VONTA_HAS_FEATURE (thread_sanitizer)
 // Under a sanitizer, the libc replacements below are not compiled, and neither is the lock check
 // in the first test.
 #define VONTA_INTERPOSE_LIBC 0
#else
 #define VONTA_INTERPOSE_LIBC 1
#endif

namespace
{
// The flag is per thread, so only calls made on the thread that set it add to the shared atomic
// totals.
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1);
}

// Asks malloc for at least one byte, so a zero-size new gets memory of its own, and throws
// bad_alloc on failure as operator new must.
void* allocate (std::size_t size)
{
    noteAllocation();

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment. For example, size 40 with
    // alignment 32 gives (40 + 31) / 32 * 32 = 64, and size 0 gives 32.
    const auto rounded = (std::max<std::size_t> (size, 1) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms return whatever malloc gives, null included, instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
// Deletes are not counted. They release with free, since every new form above takes its memory
// from malloc or aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if VONTA_INTERPOSE_LIBC
// The framework allocates its buffers with malloc directly, and its critical
// sections are pthread mutexes; both are counted here and passed on to libc.
extern "C"
{
// glibc's internal entry points, so the replacements below can pass the call on without calling
// themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

using MutexFunction = int (*) (pthread_mutex_t*);

static MutexFunction nextMutexFunction (const char* name)
{
    // RTLD_NEXT finds the next definition after this program's own, which is the library's real
    // function.
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // The function-local static looks the real function up once, on the first call.
    static const auto next = nextMutexFunction ("pthread_mutex_lock");

    if (counting)
        locks.fetch_add (1);

    return next (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto next = nextMutexFunction ("pthread_mutex_trylock");

    // A trylock counts as a lock whether or not it succeeds.
    if (counting)
        locks.fetch_add (1);

    return next (mutex);
}
}
#endif

using engine_testing::EngineTest;

namespace
{
struct Counts
{
    int allocations = 0;
    int locks = 0;
};

class AudioPathTest : public EngineTest
{
protected:
    // Two channels of 512 samples, matching the block size the tests prepare with.
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    Counts countedBlocks (int numBlocks)
    {
        // The seed is 1, so every call feeds the same noise sequence.
        juce::Random random (1);
        Counts total;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Filling the buffer happens before counting starts, so only processBlock is counted.
            allocations.store (0);
            locks.store (0);
            counting = true;
            processor.processBlock (buffer, midi);
            counting = false;
            total.allocations += allocations.load();
            total.locks += locks.load();
            // The play head moves on by one block after each call, as it would during playback.
            playHead.advance (buffer.getNumSamples());
        }

        return total;
    }
};
} // namespace

// Checks that the counting works at all: an allocation and a critical section must register, or
// the zero counts in the other tests would prove nothing.
TEST_F (AudioPathTest, CountingSeesAnAllocationAndALock)
{
    counting = true;
    auto* p = new int (3);
    juce::CriticalSection section;
    section.enter();
    section.exit();
    counting = false;
    delete p;

    EXPECT_GE (allocations.load(), 1);
#if VONTA_INTERPOSE_LIBC
    EXPECT_GE (locks.load(), 1);
#endif
}

TEST_F (AudioPathTest, BlocksAllocateNothingAndTakeNoLock)
{
    struct Case
    {
        const char* name;
        float rateBefore;
        float rateAfter;
        bool playing;
        std::int64_t jump;
    };

    // Each case runs two blocks at the first rate without checking them, switches the rate, then
    // counts eight blocks. In the playing case the timeline also jumps 100000 samples.
    const std::vector<Case> cases {
        { "steady low rate", 700.0f, 700.0f, false, 0 },
        { "glide down", 20000.0f, 700.0f, false, 0 },
        { "glide up", 700.0f, 30000.0f, false, 0 },
        { "bypass", 36000.0f, 36000.0f, false, 0 },
        { "fade in from bypass", 36000.0f, 2000.0f, false, 0 },
        { "fade out to bypass", 2000.0f, 36000.0f, false, 0 },
        { "playing, timeline jump", 1500.0f, 1500.0f, true, 100000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRate (c.rateBefore);
        prepare (48000.0, 512);
        playHead.setPlaying (c.playing);
        countedBlocks (2);

        setRate (c.rateAfter);
        playHead.advance (c.jump);
        const auto counts = countedBlocks (8);

        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.locks, 0);
    }
}

TEST_F (AudioPathTest, HostResetServedInABlockAllocatesNothing)
{
    setRate (900.0f);
    prepare (44100.0, 512);
    countedBlocks (2);

    // The reset is called outside counting; the request it leaves is carried out inside the
    // counted blocks.
    processor.reset();
    const auto counts = countedBlocks (2);

    EXPECT_FALSE (processor.resetRequested.load());
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
}

TEST_F (AudioPathTest, HostResetAllocatesNothingAndTakesNoLock)
{
    // Some hosts reset from the audio thread (JUCE's VST3 client does it when
    // processing is switched off), so the call itself is held to the same rule.
    for (const auto audacity : { std::optional<bool>(), std::optional<bool> (false), std::optional<bool> (true) })
    {
        SCOPED_TRACE (! audacity.has_value() ? "the real host" : *audacity ? "Audacity" : "another host");
        setAudacityHostForTests (audacity);
        setRate (900.0f);
        prepare (44100.0, 512);
        countedBlocks (2);

        for (const auto playing : { false, true })
        {
            playHead.setPlaying (playing);
            // Runs one block in the chosen play state before the reset is counted.
            countedBlocks (1);

            allocations.store (0);
            locks.store (0);
            counting = true;
            processor.reset();
            counting = false;

            EXPECT_EQ (allocations.load(), 0);
            EXPECT_EQ (locks.load(), 0);
        }
    }

    // Restores the processor's own host detection for the tests that follow.
    setAudacityHostForTests (std::nullopt);
}
