#include "core/RealtimeManager.h"

RealtimeManager::RealtimeManager (PluginProcessor& owner)
    : drainer (*this), processor (owner), engine (owner)
{
}

RealtimeManager::~RealtimeManager()
{
    // The timer goes first so that no drain runs while the members below it
    // are torn down; the queue then destroys what is left without running it.
    drainer.stopTimer();
}

void RealtimeManager::startDrainer (int periodMs)
{
    drainer.startTimer (periodMs);
}

void RealtimeManager::MessageThreadQueueDrainer::timerCallback()
{
    auto& queue = manager.messageThreadQueue;

    while (queue.getPendingCount() >= 1 && queue.getReadIndex() < MessageThreadQueue::capacity)
        queue.invokeAndPopFront();
}
