/*
 * Message-thread half of the ring. It counts pending callables from the two indices, runs or
 * discards the oldest one, and frees its slot by advancing readIndex, which only this side writes.
 */
#include "core/MessageThreadQueue.h"

MessageThreadQueue::~MessageThreadQueue()
{
    while (getPendingCount() >= 1)
        discardFront();
}

int MessageThreadQueue::getPendingCount() const noexcept
{
    const auto pending = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
    // Wraps a negative gap: write 3 and read 126 give 5. One slot always stays empty, so at most
    // 127 callables are pending.
    return pending < 0 ? pending + capacity : pending;
}

void MessageThreadQueue::invokeAndPopFront() noexcept
{
    if (getPendingCount() < 1)
        return;

    auto& slot = slots[static_cast<std::size_t> (readIndex.load (std::memory_order_relaxed))];

    try
    {
        if (slot.invoke != nullptr)
            slot.invoke (slot.storage);
    }
    catch (...)
    {
    }

    popFront();
}

void MessageThreadQueue::discardFront() noexcept
{
    if (getPendingCount() >= 1)
        popFront();
}

void MessageThreadQueue::popFront() noexcept
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    auto& slot = slots[static_cast<std::size_t> (read)];

    if (slot.destroy != nullptr)
        slot.destroy (slot.storage);

    slot.invoke = nullptr;
    slot.destroy = nullptr;

    // The index is stored with release only after the destroy, so the producer reuses the slot
    // only once it has been emptied.
    readIndex.store (read + 1 < capacity ? read + 1 : 0, std::memory_order_release);
}
