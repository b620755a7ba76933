#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace host_testing
{
struct SampleFaults
{
    int notANumber = 0;
    int infinite = 0;
    int denormal = 0;

    bool any() const { return notANumber + infinite + denormal > 0; }
};

SampleFaults findFaults (const juce::AudioBuffer<float>& buffer);
SampleFaults& operator+= (SampleFaults& total, const SampleFaults& more);

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 0.5f);
std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude);

// Amplitude of the sinusoid at the given frequency, measured with a Hann
// window so that neighbouring tones do not leak in.
double toneAmplitude (const float* samples, int numSamples, double frequency, double sampleRate);

// Index of the first sample that differs, or -1 when both are the same.
int firstDifference (const float* a, const float* b, int numSamples);

double toDecibels (double ratio);
} // namespace host_testing
