/*
 * Checks what the engine does to sound. Bypass passes audio through bit for bit, and leaving the
 * effect fades out into an untouched signal. Held values step once per hold period, and both
 * filter cascades measure as eighth-order Butterworth low-passes. A low rate keeps the pass band
 * and removes aliases and step images. bitIdentical compares raw float bits, and cascadeGainAt
 * fits a sine to the settled output of a cascade.
 */
#include "EngineTestFixture.h"

#include <cstring>

using engine_testing::amplitudeAt;
using engine_testing::decibels;
using engine_testing::EngineTest;
using engine_testing::noise;
using engine_testing::sine;

namespace
{
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // memcmp compares bit patterns, so +0 and -0 differ and identical NaNs match, which is
    // stricter than comparing with ==.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}

// Steady-state gain of a cascade at one frequency, measured on a copy of it.
double cascadeGainAt (VaZeEngine::Cascade cascade, double frequency, double sampleRate)
{
    for (auto& section : cascade)
        section.reset();

    // Two seconds of a unit sine are run, and only the second half is fitted, so the start-up
    // transient stays out of the gain.
    const auto length = static_cast<int> (sampleRate * 2.0);
    const auto input = sine (frequency, sampleRate, length, 1.0f);
    std::vector<float> output (input.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        auto y = input[i];

        for (auto& section : cascade)
            y = section.processSample (0, y);

        output[i] = y;
    }

    return amplitudeAt (output, frequency, sampleRate, output.size() / 2, output.size());
}
} // namespace

TEST_F (EngineTest, AtTheTopOfTheRangeTheOutputIsTheInputBitForBit)
{
    // No setRate is called, so the rate stays where the processor starts and the engine reports
    // bypass. The noise peaks at 1.2, so any clipping or 24-bit cutting would break the bit match.
    prepare (48000.0, 512);

    for (int block = 0; block < 8; ++block)
    {
        auto buffer = noise (2, 512, block, 1.2f);
        const auto input = buffer;
        run (buffer);
        ASSERT_TRUE (bitIdentical (buffer, input)) << "block " << block;
    }

    EXPECT_TRUE (engine().isBypassed());
}

TEST_F (EngineTest, FadingOutEndsInAnUntouchedSignal)
{
    setRate (2000.0f);
    prepare (48000.0, 480);

    for (int block = 0; block < 10; ++block)
    {
        auto buffer = noise (2, 480, block, 1.2f);
        run (buffer);
    }

    setRate (36000.0f);

    // 30 ms at 48 kHz are 1440 samples, three blocks of 480.
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noise (2, 480, 100 + block, 1.2f);
        const auto input = buffer;
        run (buffer);
        EXPECT_FALSE (bitIdentical (buffer, input)) << "still fading, block " << block;
    }

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noise (2, 480, 200 + block, 1.2f);
        const auto input = buffer;
        run (buffer);
        EXPECT_TRUE (bitIdentical (buffer, input)) << "bypassed, block " << block;
    }
}

// The signal is held for whole hold periods: between two new values the held
// value does not move.
TEST_F (EngineTest, HeldValuesChangeOnlyOncePerHoldPeriod)
{
    setRate (700.0f);
    prepare (44100.0, 1);
    // 44100 / 700 divides evenly into 63.
    ASSERT_EQ (engine().getHoldFactor(), 63);

    juce::Random random (3);
    std::vector<float> held;

    for (int i = 0; i < 63 * 20; ++i)
    {
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, random.nextFloat() * 2.0f - 1.0f);
        run (buffer);
        held.push_back (engine().getHeldSamples()[0]);
    }

    int changes = 0;

    for (size_t i = 1; i < held.size(); ++i)
    {
        // Changes may occur only at multiples of 63, which puts the periods' starts at samples 0,
        // 63, 126 and so on. At those indices a change is counted, not required.
        if (i % 63 != 0)
            ASSERT_EQ (held[i], held[i - 1]) << "sample " << i;
        else if (held[i] != held[i - 1])
            ++changes;
    }

    // Indices 63 to 1197 give 19 boundaries, and asking for 18 allows one new value to equal the
    // old.
    EXPECT_GE (changes, 18);
}

TEST_F (EngineTest, EachCascadeIsAnEighthOrderButterworthLowPass)
{
    struct Case
    {
        double sampleRate;
        float rate;
        bool preHold;
        double cutoff;
    };

    const std::vector<Case> cases {
        { 44100.0, 700.0f, true, 315.0 },
        { 44100.0, 700.0f, false, 315.0 },
        { 48000.0, 1000.0f, true, 450.0 },
        { 96000.0, 4000.0f, false, 0.45 * 96000.0 / 24.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, rate " + juce::String (c.rate) + (c.preHold ? ", first" : ", second"));
        setRate (c.rate);
        prepare (c.sampleRate, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        run (buffer);

        const auto& cascade = c.preHold ? engine().getPreHoldFilters() : engine().getPostHoldFilters();
        // For an eighth-order Butterworth, |H|² = 1 / (1 + (f/fc)^16). At fc/4 this is about 0 dB,
        // at fc -3.01 dB, and at 2fc 1 / 65537, or -48.16 dB.
        EXPECT_NEAR (decibels (cascadeGainAt (cascade, c.cutoff / 4.0, c.sampleRate)), 0.0, 0.01);
        EXPECT_NEAR (decibels (cascadeGainAt (cascade, c.cutoff, c.sampleRate)), -3.01, 0.05);
        EXPECT_NEAR (decibels (cascadeGainAt (cascade, c.cutoff * 2.0, c.sampleRate)), -48.2, 0.5);
    }
}

// Through the whole engine: the pass band survives the hold, what lies above
// the reduced rate is gone, and so are the images of the steps.
TEST_F (EngineTest, LowRateKeepsThePassBandAndRemovesAliasesAndSteps)
{
    constexpr double sampleRate = 44100.0;
    setRate (700.0f);
    prepare (sampleRate, 512);

    const auto length = static_cast<int> (sampleRate * 2.0);
    const auto start = static_cast<size_t> (length / 2);

    const auto low = runSignal (sine (100.0, sampleRate, length), 512);
    // sine defaults to amplitude 0.5, hence the division to get a gain.
    const auto lowGain = amplitudeAt (low, 100.0, sampleRate, start, low.size()) / 0.5;
    // The hold itself droops by sin(pi/7) / (pi/7) at a seventh of its rate.
    const auto droop = std::sin (juce::MathConstants<double>::pi / 7.0) / (juce::MathConstants<double>::pi / 7.0);
    EXPECT_NEAR (decibels (lowGain), decibels (droop), 0.1);

    // The first image of the steps would sit at 700 - 100 Hz.
    EXPECT_LT (decibels (amplitudeAt (low, 600.0, sampleRate, start, low.size()) / 0.5), -40.0);

    const auto high = runSignal (sine (3000.0, sampleRate, length), 512);
    double peak = 0.0;

    for (size_t i = start; i < high.size(); ++i)
        peak = std::max (peak, static_cast<double> (std::abs (high[i])));

    // 3000 Hz lies far above the 315 Hz cut-offs, so none of it may remain in the settled second
    // half.
    EXPECT_LT (peak, 1.0e-5);
}

TEST_F (EngineTest, AtAFactorOfOneEverySampleIsStillCutToTwentyFourBits)
{
    setRate (30000.0f);
    prepare (44100.0, 1);
    // 44100 / 30000 = 1.47 rounds to 1, so a new value is taken every sample.
    ASSERT_EQ (engine().getHoldFactor(), 1);

    const auto input = sine (440.0, 44100.0, 400, 0.3f);
    auto previous = engine().getHeldSamples()[0];
    int changes = 0;

    for (const auto x : input)
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, x);
        buffer.setSample (1, 0, x);
        run (buffer);

        const auto held = engine().getHeldSamples()[0];
        EXPECT_EQ (held, VaZeEngine::quantizeTo24Bit (held));
        changes += held != previous ? 1 : 0;
        previous = held;
    }

    // Out of 400 samples of a 440 Hz sine, more than 390 changes shows nearly every sample yields
    // a new held value while each stays on the 24-bit grid.
    EXPECT_GT (changes, 390);
}
