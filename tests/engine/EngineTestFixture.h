#pragma once

#include "core/PluginProcessor.h"
#include "core/RealtimeManager.h"
#include "core/VaZeEngine.h"
#include "support/FakePlayHead.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine_testing
{
// A real processor with a transport that the test moves by hand.
class EngineTest : public testing_support::TemporaryHomeTest
{
protected:
    PluginProcessor processor;
    testing_support::FakePlayHead playHead;

    void SetUp() override { processor.setPlayHead (&playHead); }
    void TearDown() override { processor.setPlayHead (nullptr); }

    VaZeEngine& engine() { return processor.realtimeManager->engine; }

    // The host's way of moving the parameter.
    void setRate (float hz)
    {
        auto* parameter = processor.rateParameter;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Runs the signal through in blocks, moving the transport along, and
    // returns the output of channel 0.
    std::vector<float> runSignal (const std::vector<float>& input, int blockSize, int numChannels = 2)
    {
        std::vector<float> output;
        output.reserve (input.size());

        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
            juce::AudioBuffer<float> buffer (numChannels, n);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, input[start + static_cast<size_t> (i)]);

            run (buffer);
            playHead.advance (n);

            for (int i = 0; i < n; ++i)
                output.push_back (buffer.getSample (0, i));
        }

        return output;
    }
};

// Uniform noise in [-peak, peak), the same for the same seed.
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed, float peak = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * peak);

    return buffer;
}

inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> samples (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
        samples[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));

    return samples;
}

// Amplitude of the component at one frequency over [start, end): a least-squares
// fit of a sine and a cosine, exact for a pure tone whatever the window.
inline double amplitudeAt (const std::vector<float>& samples, double frequency, double sampleRate, size_t start, size_t end)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;

    for (size_t i = start; i < end; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (i) / sampleRate;
        const auto c = std::cos (phase);
        const auto s = std::sin (phase);
        const auto y = static_cast<double> (samples[i]);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
    }

    const auto det = cc * ss - cs * cs;
    const auto a = (yc * ss - ys * cs) / det;
    const auto b = (ys * cc - yc * cs) / det;
    return std::sqrt (a * a + b * b);
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace engine_testing
