#pragma once

#include "AudioChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace host_testing
{
// The host's audio thread: feeds a prepared instance noise in blocks of a
// fixed size, as fast as it can, until it is stopped, and keeps what it saw.
class AudioThread
{
public:
    AudioThread (juce::AudioProcessor& processor, int blockSize);
    ~AudioThread();

    void stop();
    std::int64_t getBlocksProcessed() const { return blocksProcessed.load(); }

    // Valid after stop().
    const SampleFaults& getFaults() const { return faults; }
    float getPeak() const { return peak; }

private:
    void run();

    juce::AudioProcessor& processor;
    const int blockSize;
    std::atomic<bool> keepRunning { true };
    std::atomic<std::int64_t> blocksProcessed { 0 };
    SampleFaults faults;
    float peak = 0.0f;
    std::thread thread;
};
} // namespace host_testing
