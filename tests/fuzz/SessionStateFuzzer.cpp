// A host session blob, restored the two ways hosts do it: on the message
// thread, and on a host thread with the rest handed to the message thread.

#include "FuzzSupport.h"

#include "core/PluginProcessor.h"

#include <climits>
#include <thread>

namespace
{
PluginProcessor* processor = nullptr;
juce::MemoryBlock* initialState = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    processor = new PluginProcessor();
    initialState = new juce::MemoryBlock();
    processor->getStateInformation (*initialState);
    fuzzing::deleteAtExit ([]
    {
        delete initialState;
        initialState = nullptr;
        delete processor;
        processor = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;

    auto& p = *processor;
    const auto blob = fuzzing::toBlock (data, size);
    const auto blobSize = static_cast<int> (blob.getSize());

    // Each input starts from the same state, so a find replays on its own.
    p.setStateInformation (initialState->getData(), static_cast<int> (initialState->getSize()));
    fuzzing::dispatchPendingMessages();

    p.setStateInformation (blob.getData(), blobSize);
    fuzzing::checkProcessorState (p, "restored on the message thread");

    std::thread host ([&p, &blob, blobSize]
    {
        p.setStateInformation (blob.getData(), blobSize);

        juce::MemoryBlock saved;
        p.getStateInformation (saved);

        // A rate the host sets while the blob is pending is written into it
        // by the next save.
        auto& rate = *p.rateParameter;
        rate.setValueNotifyingHost (rate.get() > 10000.0f ? 0.0f : 1.0f);
        p.getStateInformation (saved);
    });
    host.join();

    fuzzing::dispatchPendingMessages();
    fuzzing::checkProcessorState (p, "restored on a host thread");
    return 0;
}
