#include "ads/WorkerKeeper.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
// A worker whose work does not give way to a stop request: it runs until the
// test lets it go. It notes when it is deleted.
class StubbornWorker : public juce::Thread
{
public:
    StubbornWorker (std::atomic<bool>& deletedFlag, std::function<void()> ending)
        : juce::Thread ("Stubborn worker"), deleted (deletedFlag), atEnd (std::move (ending))
    {
    }

    ~StubbornWorker() override
    {
        stopThread (-1);
        deleted = true;
    }

    void run() override
    {
        letGo.wait (-1);

        if (atEnd)
            atEnd();
    }

    juce::WaitableEvent letGo;

private:
    std::atomic<bool>& deleted;
    std::function<void()> atEnd;
};

// Started and asked to stop, as its owner leaves it: still running.
std::unique_ptr<StubbornWorker> stoppedButRunning (std::atomic<bool>& deleted, std::function<void()> atEnd = {})
{
    auto worker = std::make_unique<StubbornWorker> (deleted, std::move (atEnd));
    worker->startThread();
    worker->signalThreadShouldExit();
    return worker;
}
} // namespace

TEST (WorkerKeeperTest, AWorkerStillRunningIsHeldAndDeletedOnceItHasEnded)
{
    // The flags outlive the keeper, which deletes the second worker as it goes.
    std::atomic<bool> deleted { false }, secondDeleted { false };
    WorkerKeeper keeper;
    auto worker = stoppedButRunning (deleted);
    auto& running = *worker;

    keeper.keep (std::move (worker));
    EXPECT_EQ (keeper.size(), 1u);
    EXPECT_TRUE (running.isThreadRunning());

    running.letGo.signal();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! running.isThreadRunning(); }));
    EXPECT_FALSE (deleted.load());

    // The next worker it takes finds the first one ended.
    auto second = stoppedButRunning (secondDeleted);
    auto& secondRunning = *second;
    keeper.keep (std::move (second));
    EXPECT_TRUE (deleted.load());
    EXPECT_EQ (keeper.size(), 1u);
    secondRunning.letGo.signal();
}

// As when a host unloads the plug-in: the keeper goes only once every thread
// it holds has ended, and deletes the workers.
TEST (WorkerKeeperTest, AKeeperThatGoesWaitsForTheThreadsItHoldsAndDeletesTheirWorkers)
{
    std::atomic<bool> deleted { false };
    std::atomic<bool> keeperGone { false };
    std::atomic<bool> endedBeforeTheKeeperWent { false };
    auto worker = stoppedButRunning (deleted, [&] { endedBeforeTheKeeperWent = ! keeperGone; });
    auto& running = *worker;

    {
        WorkerKeeper keeper;
        keeper.keep (std::move (worker));
        running.letGo.signal();
    }

    keeperGone = true;
    EXPECT_TRUE (endedBeforeTheKeeperWent.load());
    EXPECT_TRUE (deleted.load());
}
