#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

// Holds background workers that were asked to stop but had not yet ended when
// their owner, on the message thread, could wait no longer, and deletes each
// once its thread has ended. So the owner never waits long, and no worker is
// killed: every step of a worker gives way to a stop request soon, and one
// held here ends on its own.
//
// The program's one keeper goes with the plug-in's code: its destructor, which
// runs when a host unloads the library or the program ends, waits for every
// thread it still holds, so that none runs on into code that is gone.
class WorkerKeeper
{
public:
    WorkerKeeper() = default;
    ~WorkerKeeper();

    // Takes a worker whose thread was asked to stop; those held earlier whose
    // threads have ended are deleted now.
    void keep (std::unique_ptr<juce::Thread> worker);

    // The workers held, whether or not their threads have ended.
    std::size_t size() const;

    static WorkerKeeper& shared();

private:
    mutable std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> workers;

    JUCE_DECLARE_NON_COPYABLE (WorkerKeeper)
};
