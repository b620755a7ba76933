/*
 * Checks waitForMessageThreadToCatchUp. Called from another thread, it returns only after a timer
 * callback already running on the message thread has finished. Called on the message thread, or
 * while holding the MessageManagerLock, it returns without waiting on itself. In each test the
 * main thread pumps the message loop with pumpUntil while a second thread makes the call.
 */
#include "core/MessageThreadBarrier.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace
{
// Its callback sleeps 150 ms between two flags, so a test can tell whether the callback was still
// running at a given moment.
class SlowTimer : public juce::Timer
{
public:
    ~SlowTimer() override { stopTimer(); }

    void timerCallback() override
    {
        inside = true;
        juce::Thread::sleep (150);
        finished = true;
    }

    std::atomic<bool> inside { false };
    std::atomic<bool> finished { false };
};
} // namespace

TEST (MessageThreadBarrier, AStoppedTimerHasLeftItsCallbackWhenTheWaitReturns)
{
    SlowTimer timer;
    timer.startTimer (1);

    std::atomic<bool> done { false };
    std::atomic<bool> finishedWhenWaitReturned { false };

    std::thread hostThread ([&]
    {
        // Spins until the callback has begun, so the stop and the wait below fall in the middle of
        // its sleep.
        while (! timer.inside)
            juce::Thread::sleep (1);

        // stopTimer alone returns while the callback is still sleeping.
        timer.stopTimer();
        waitForMessageThreadToCatchUp (5000);
        // True only if the wait returned after the callback left its sleep.
        finishedWhenWaitReturned = timer.finished.load();
        done = true;
    });

    // The main thread must pump here so the timer fires and the wait can complete; without
    // pumping, the wait would run out its 5000 ms limit.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return done.load(); }, 10000));
    hostThread.join();
    EXPECT_TRUE (finishedWhenWaitReturned);
}

TEST (MessageThreadBarrier, ReturnsAtOnceOnTheMessageThreadAndWithItsLock)
{
    // Either would wait for itself if it posted.
    waitForMessageThreadToCatchUp (60000);

    std::thread hostThread ([]
    {
        const juce::MessageManagerLock lock;
        waitForMessageThreadToCatchUp (60000);
    });

    // The lock is only granted while the message thread runs its loop.
    std::atomic<bool> joined { false };
    // Joining on a third thread keeps the main thread pumping. A direct join here would block the
    // loop the lock needs, and the host thread would never get it.
    std::thread joiner ([&] { hostThread.join(); joined = true; });
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return joined.load(); }, 10000));
    joiner.join();
}
