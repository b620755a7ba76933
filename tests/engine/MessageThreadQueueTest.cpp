/*
 * Tests the queue that carries callables onto the message thread. The first test pushes through a
 * processor's realtime manager and pumps the message loop until a drainer empties the queue. The
 * other two tests drive a bare queue by hand with push and invokeAndPopFront. Together they pin
 * down that callables run in order and that a throwing callable does not stop later ones. They
 * also check that the queue holds one fewer than its capacity and refuses the next push, that its
 * indices wrap, and that callables left at destruction are destroyed without being run.
 */
#include "core/MessageThreadQueue.h"
#include "core/PluginProcessor.h"
#include "core/RealtimeManager.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
using QueueTest = TemporaryHomeTest;
} // namespace

TEST_F (QueueTest, DrainerRunsQueuedCallablesInOrderOnTheMessageThread)
{
    PluginProcessor processor;
    auto& queue = processor.realtimeManager->messageThreadQueue;
    EXPECT_EQ (queue.getPendingCount(), 0);

    std::vector<int> order;
    // Starts true and is ANDed with each callable's check, so a single run off the message thread
    // leaves it false for good.
    bool onMessageThread = true;

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (queue.push ([&order, &onMessageThread, i]
                                 {
                                     onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                                     order.push_back (i);
                                 }));

    // A callable that throws must not stop the ones behind it.
    ASSERT_TRUE (queue.push ([] { throw std::runtime_error ("dropped"); }));
    ASSERT_TRUE (queue.push ([&order] { order.push_back (99); }));
    // Five counting callables, the throwing one and the one pushing 99 make seven, all still
    // waiting until the loop is pumped below.
    EXPECT_EQ (queue.getPendingCount(), 7);

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return queue.getPendingCount() == 0; }, 2000));
    // The throwing callable adds nothing to the vector, so 99 follows 4 directly.
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4, 99 }));
    EXPECT_TRUE (onMessageThread);
}

TEST (MessageThreadQueue, HoldsOneLessThanItsSlotsAndWrapsAround)
{
    MessageThreadQueue queue;
    int runs = 0;

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < MessageThreadQueue::capacity - 1; ++i)
            ASSERT_TRUE (queue.push ([&runs] { ++runs; }));

        EXPECT_EQ (queue.getPendingCount(), MessageThreadQueue::capacity - 1);
        // With capacity minus one already held the queue counts as full; if the refused callable
        // were kept, it would add 1000 to runs and the final total would show it.
        EXPECT_FALSE (queue.push ([&runs] { runs += 1000; })) << "full";

        // Take a few off so that the indices wrap on the next round.
        for (int i = 0; i < 50; ++i)
            queue.invokeAndPopFront();

        // 50 of the capacity minus one are popped, so the next round's pushes carry the write
        // position past the end of the slots.
        EXPECT_EQ (queue.getPendingCount(), MessageThreadQueue::capacity - 1 - 50);

        while (queue.getPendingCount() > 0)
            queue.invokeAndPopFront();
    }

    // Each of the three rounds runs exactly capacity minus one callables and the refused ones
    // never run; a capacity of 256, for example, would give 765.
    EXPECT_EQ (runs, 3 * (MessageThreadQueue::capacity - 1));
}

TEST (MessageThreadQueue, DestroysLeftoversWithoutRunningThem)
{
    auto token = std::make_shared<int> (0);
    int runs = 0;

    {
        MessageThreadQueue queue;

        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE (queue.push ([token, &runs] { ++runs; }));

        queue.invokeAndPopFront();
        // One local owner plus ten captured copies make eleven; running and popping one callable
        // leaves nine copies plus the local, so 10.
        EXPECT_EQ (token.use_count(), 10);
    }

    EXPECT_EQ (runs, 1);
    // Only the popped callable ran, and destroying the queue released the remaining nine copies of
    // the token.
    EXPECT_EQ (token.use_count(), 1);
}
