/*
 * Helpers for the host tests: per-buffer counts of NaN, infinite and subnormal samples and a way
 * to sum them, uniform noise, sines, a single-tone amplitude measure, first-mismatch search and
 * decibels.
 */
#include "AudioChecks.h"

#include <cmath>

namespace host_testing
{
SampleFaults findFaults (const juce::AudioBuffer<float>& buffer)
{
    SampleFaults faults;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Zeros and normal values fall to the default case and are not counted.
            switch (std::fpclassify (samples[i]))
            {
                case FP_NAN:       ++faults.notANumber; break;
                case FP_INFINITE:  ++faults.infinite; break;
                case FP_SUBNORMAL: ++faults.denormal; break;
                default: break;
            }
        }
    }

    return faults;
}

SampleFaults& operator+= (SampleFaults& total, const SampleFaults& more)
{
    total.notANumber += more.notANumber;
    total.infinite += more.infinite;
    total.denormal += more.denormal;
    return total;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        // nextFloat is in [0, 1), so 2x - 1 lies in [-1, 1) and each sample in [-amplitude,
        // amplitude).
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
}

std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> samples (static_cast<size_t> (numSamples));

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * static_cast<double> (i) / sampleRate));

    return samples;
}

double toneAmplitude (const float* samples, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Hann window: zero at the first and last sample and one in the middle.
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += window * static_cast<double> (samples[i]) * std::cos (phase);
        im += window * static_cast<double> (samples[i]) * std::sin (phase);
        windowSum += window;
    }

    // Dividing by the window's sum undoes its gain, and the factor 2 turns the one-sided
    // correlation into peak amplitude: a sine of amplitude 0.5 at the measured frequency gives
    // about 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

int firstDifference (const float* a, const float* b, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (! (a[i] == b[i]))
            return i;

    return -1;
}

double toDecibels (double ratio)
{
    // The floor keeps the result finite for zero or negative ratios, at -240 dB at the lowest.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}
} // namespace host_testing
