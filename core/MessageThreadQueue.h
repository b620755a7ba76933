#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// A fixed ring through which the audio thread hands small callables to the
// message thread. One producer (audio) and one consumer (message thread); the
// callables live inline in their slots, so handing one over never allocates.
class MessageThreadQueue
{
public:
    static constexpr int capacity = 128;
    static constexpr std::size_t slotBytes = 128;

    MessageThreadQueue() = default;
    ~MessageThreadQueue();

    // Audio side. Returns false, dropping nothing that is already queued, when
    // every usable slot is taken.
    template <typename Callable>
    bool push (Callable&& callable) noexcept (std::is_nothrow_constructible_v<std::decay_t<Callable>, Callable&&>)
    {
        using Stored = std::decay_t<Callable>;
        static_assert (sizeof (Stored) <= slotBytes, "callable too large for an inline slot");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "callable over-aligned for a slot");

        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = write + 1 < capacity ? write + 1 : 0;

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        auto& slot = slots[static_cast<std::size_t> (write)];
        ::new (static_cast<void*> (slot.storage)) Stored (std::forward<Callable> (callable));
        slot.invoke = [] (void* p) { (*static_cast<Stored*> (p))(); };
        slot.destroy = [] (void* p) { static_cast<Stored*> (p)->~Stored(); };

        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    int getPendingCount() const noexcept;
    int getReadIndex() const noexcept { return readIndex.load (std::memory_order_acquire); }
    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    // Message side: runs the oldest callable (an exception it throws is
    // swallowed, the message thread must survive it), destroys it and frees
    // its slot. Does nothing when the queue is empty.
    void invokeAndPopFront() noexcept;

    // Message side: destroys the oldest callable without running it.
    void discardFront() noexcept;

private:
    struct Slot
    {
        alignas (std::max_align_t) unsigned char storage[slotBytes];
        void (*invoke) (void*) = nullptr;
        void (*destroy) (void*) = nullptr;
    };

    void popFront() noexcept;

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::array<Slot, static_cast<std::size_t> (capacity)> slots {};
};
