// Renders a stereo file through the processor linked in directly, at a given
// rate, the way the hosted tests render it through a bundle.
//
//   vonta_reference_render RATE_HZ SAMPLE_RATE BLOCK_SIZE IN OUT
//
// IN and OUT hold 32-bit floats, all of the left channel, then the right.
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// A host hands the plug-in a normalised value, and the plug-in turns it back
// into hertz; the nearest normalised value may land a float step away from
// the rate asked for, so the neighbours are tried until the rate is exact.
bool setExactRate (juce::AudioParameterFloat& parameter, float rateHz)
{
    auto up = parameter.convertTo0to1 (rateHz);
    auto down = up;

    for (int step = 0; step <= 64; ++step)
    {
        for (const auto candidate : { up, down })
        {
            parameter.setValueNotifyingHost (candidate);

            if (! (parameter.get() < rateHz) && ! (parameter.get() > rateHz))
                return true;
        }

        up = std::nextafter (up, 1.0f);
        down = std::nextafter (down, 0.0f);
    }

    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s RATE_HZ SAMPLE_RATE BLOCK_SIZE IN OUT\n", argv[0]);
        return 2;
    }

    const auto rateHz = juce::String (argv[1]).getFloatValue();
    const auto sampleRate = juce::String (argv[2]).getDoubleValue();
    const auto blockSize = juce::String (argv[3]).getIntValue();
    const juce::File inputFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
    const juce::File outputFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[5]));

    juce::MemoryBlock input;

    if (! inputFile.loadFileAsData (input) || input.getSize() % (2 * sizeof (float)) != 0 || blockSize < 1)
    {
        std::fprintf (stderr, "cannot read %s\n", argv[4]);
        return 2;
    }

    const auto numSamples = static_cast<int> (input.getSize() / (2 * sizeof (float)));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    // One block at the default rate before the rate is set, as the hosted
    // instances get (the rate then starts without a glide).
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);

    if (! setExactRate (*processor.rateParameter, rateHz))
    {
        std::fprintf (stderr, "the rate %.9g cannot be set exactly\n", static_cast<double> (rateHz));
        return 1;
    }

    const auto* source = static_cast<const float*> (input.getData());
    std::vector<float> output (static_cast<size_t> (2 * numSamples));

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        buffer.setSize (2, length, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, source + channel * numSamples + start, length);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (buffer.getReadPointer (channel), length, output.data() + channel * numSamples + start);
    }

    if (! outputFile.replaceWithData (output.data(), output.size() * sizeof (float)))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[5]);
        return 1;
    }

    std::printf ("rendered %d samples at %.9g Hz\n", numSamples, static_cast<double> (processor.rateParameter->get()));
    return 0;
}
