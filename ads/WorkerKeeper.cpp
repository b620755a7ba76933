#include "ads/WorkerKeeper.h"

#include <algorithm>
#include <iterator>

WorkerKeeper::~WorkerKeeper()
{
    std::vector<std::unique_ptr<juce::Thread>> remaining;

    {
        const std::lock_guard<std::mutex> held (lock);
        remaining.swap (workers);
    }

    for (auto& worker : remaining)
        worker->waitForThreadToExit (-1);
}

void WorkerKeeper::keep (std::unique_ptr<juce::Thread> worker)
{
    std::vector<std::unique_ptr<juce::Thread>> ended;

    {
        const std::lock_guard<std::mutex> held (lock);
        const auto running = std::partition (workers.begin(), workers.end(),
                                             [] (const auto& w) { return ! w->isThreadRunning(); });
        std::move (workers.begin(), running, std::back_inserter (ended));
        workers.erase (workers.begin(), running);

        if (worker != nullptr)
            workers.push_back (std::move (worker));
    }

    // Deleted outside the lock: deleting a worker joins its thread, which has
    // ended, and frees what it held.
    ended.clear();
}

std::size_t WorkerKeeper::size() const
{
    const std::lock_guard<std::mutex> held (lock);
    return workers.size();
}

WorkerKeeper& WorkerKeeper::shared()
{
    // First reached when a worker is kept, after the first worker was made,
    // so it goes before anything that worker's making set up (JUCE's count of
    // live objects of its class among them).
    static WorkerKeeper keeper;
    return keeper;
}
