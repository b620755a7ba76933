/*
 * Runs processBlock on a thread of its own from construction until stop(); it loops over a
 * noise-then-silence buffer block by block, adding each block's faults and peak. Only the block
 * count is atomic, so faults and peak are read after stop().
 */
#include "AudioThread.h"

namespace host_testing
{
AudioThread::AudioThread (juce::AudioProcessor& processorToRun, int samplesPerBlock)
    : processor (processorToRun),
      blockSize (samplesPerBlock),
      thread ([this] { run(); })
{
}

AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::stop()
{
    keepRunning = false;

    // The joinable check lets the destructor call stop() again after an explicit stop().
    if (thread.joinable())
        thread.join();
}

void AudioThread::run()
{
    // Noise for a second or so, played in a loop, with silence after it so
    // that filter tails decay towards the denormal range.
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    // E.g. blocks of 64 give 750 blocks (48000 samples); blocks of 4096 give the minimum of 8.
    const auto blocksInLoop = juce::jmax (8, 48000 / blockSize);
    juce::AudioBuffer<float> source (channels, blocksInLoop * blockSize);
    juce::Random random (7);
    fillNoise (source, random);

    for (int channel = 0; channel < channels; ++channel)
        source.clear (channel, source.getNumSamples() / 2, source.getNumSamples() - source.getNumSamples() / 2);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int index = 0; keepRunning; ++index)
    {
        // The modulo replays the loop: start runs 0, blockSize, … up to (blocksInLoop - 1) *
        // blockSize.
        const auto start = (index % blocksInLoop) * blockSize;

        for (int channel = 0; channel < channels; ++channel)
            block.copyFrom (channel, 0, source, channel, start, blockSize);

        processor.processBlock (block, midi);
        faults += findFaults (block);
        peak = juce::jmax (peak, block.getMagnitude (0, blockSize));
        ++blocksProcessed;
    }
}
} // namespace host_testing
