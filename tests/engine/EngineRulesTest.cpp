/*
 * Checks the engine's fixed rules: how the hold factor and both filter cut-offs follow from sample
 * rate and rate, how computeHoldFactor rounds and bounds its ratio, how quantizeTo24Bit clips and
 * truncates, and that held samples lie on the 24-bit grid. Each table-driven test loops over rows,
 * and a trace or message names the row, so one failing row does not hide the others.
 */
#include "EngineTestFixture.h"

#include <cmath>
#include <limits>

using engine_testing::EngineTest;

namespace
{
// The rows bear out: effective rate = sample rate / hold factor, post-hold cut-off = 0.45 ×
// effective rate, and pre-hold cut-off = 0.45 × the smaller of rate and effective rate. For
// example, 96000 Hz at 35999 gives factor 3, an effective rate of 32000 and both cut-offs at
// 14400.
struct TuningCase
{
    double sampleRate;
    float rate;
    int holdFactor;
    double effectiveRate;
    float preHoldCutoff;
    float postHoldCutoff;
};
} // namespace

// The rate reaches the engine through the parameter, as a host sends it, so the
// values may differ from the nominal ones in the last bits; the hold factor
// must not.
TEST_F (EngineTest, HoldFactorAndCutoffsFollowSampleRateAndRate)
{
    const std::vector<TuningCase> cases {
        { 44100.0, 700.0f, 63, 700.0, 315.0f, 315.0f },
        { 48000.0, 1000.0f, 48, 1000.0, 450.0f, 450.0f },
        { 44100.0, 30000.0f, 1, 44100.0, 13500.0f, 19845.0f },
        { 88200.0, 700.0f, 126, 700.0, 315.0f, 315.0f },
        { 192000.0, 700.0f, 274, 192000.0 / 274.0, 315.0f, static_cast<float> (0.45 * 192000.0 / 274.0) },
        { 96000.0, 35999.0f, 3, 32000.0, 14400.0f, 14400.0f },
        { 22050.0, 20000.0f, 1, 22050.0, 9000.0f, 9922.5f },
        // The rate is kept to the sample rate, the cut-offs below half of it.
        { 8000.0, 30000.0f, 1, 8000.0, 3600.0f, 3600.0f },
        { 8000.0, 700.0f, 11, 8000.0 / 11.0, 315.0f, static_cast<float> (0.45 * 8000.0 / 11.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz at a rate of " + juce::String (c.rate));
        setRate (c.rate);
        prepare (c.sampleRate, 256);

        // A silent block is enough, since every expected value depends only on sample rate and
        // rate.
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        run (buffer);

        EXPECT_EQ (engine().getHoldFactor(), c.holdFactor);
        EXPECT_NEAR (engine().getEffectiveRate(), c.effectiveRate, 1e-3);
        EXPECT_NEAR (engine().getPreHoldCutoff(), c.preHoldCutoff, 0.01f);
        EXPECT_NEAR (engine().getPostHoldCutoff(), c.postHoldCutoff, 0.01f);
    }
}

TEST (HoldFactor, IsTheNearestWholeRatioKeptInRange)
{
    struct Case
    {
        double sampleRate;
        double rate;
        int expected;
    };

    // The rows bear out round(sampleRate / rate) kept within 1..1048576: four times the limit and
    // an infinite ratio both stop at 1048576, while ratios below one and zero, negative or NaN
    // inputs all give 1.
    const std::vector<Case> cases {
        { 44100.0, 700.0, 63 },
        { 48000.0, 1000.0, 48 },
        { 44100.0, 30000.0, 1 },
        { 44100.0, 29400.0, 2 },    // 1.5 rounds away from zero
        { 44100.0, 17640.0, 3 },    // 2.5 as well
        { 44100.0, 17641.0, 2 },
        { 48000.0, 48000.0, 1 },
        { 48000.0, 96000.0, 1 },
        { 1048576.0, 1.0, 1048576 },
        { 1048576.0 * 4.0, 1.0, 1048576 },
        { 1.0e300, 1.0e-300, 1048576 },
        { 0.0, 700.0, 1 },
        { 44100.0, 0.0, 1 },
        { -44100.0, 700.0, 1 },
        { 44100.0, -700.0, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 700.0, 1 },
        { 44100.0, std::numeric_limits<double>::quiet_NaN(), 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VaZeEngine::computeHoldFactor (c.sampleRate, c.rate), c.expected) << c.sampleRate << " / " << c.rate;
}

TEST (QuantizeTo24Bit, ClipsBelowOneAndTruncatesTowardZero)
{
    // One step of a 24-bit sample with full scale 1.0 is 2^-23; positive values stop at 8388607
    // steps, while negative ones reach -1.0 exactly.
    constexpr float lsb = 1.0f / 8388608.0f;
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float input;
        float expected;
    };

    // The float just below 1.0 is 8388607.5 steps and becomes 8388607. The one just above -1.0 is
    // -8388607.5 steps and becomes -8388607. Magnitudes under one step go to 0.
    const std::vector<Case> cases {
        { 1.5f, 8388607.0f * lsb },
        { 1.0f, 8388607.0f * lsb },
        { std::nextafterf (1.0f, 0.0f), 8388607.0f * lsb },
        { 8388607.0f * lsb, 8388607.0f * lsb },
        { inf, 8388607.0f * lsb },
        { -1.5f, -1.0f },
        { -1.0f, -1.0f },
        { -inf, -1.0f },
        { std::nextafterf (-1.0f, 0.0f), -8388607.0f * lsb },
        { 0.5f, 0.5f },
        { -0.25f, -0.25f },
        { 0.0f, 0.0f },
        { 3.7f * lsb, 3.0f * lsb },
        { -3.7f * lsb, -3.0f * lsb },
        { 0.99f * lsb, 0.0f },
        { -0.99f * lsb, 0.0f },
        { 0.1f, 838860.0f * lsb },       // 0.1f * 2^23 = 838860.8
        { -0.1f, -838860.0f * lsb },
        { 0.7f, 5872025.0f * lsb },      // 0.7f * 2^23 = 5872025.5
    };

    for (const auto& c : cases)
        EXPECT_EQ (VaZeEngine::quantizeTo24Bit (c.input), c.expected) << "input " << c.input;
}

TEST_F (EngineTest, HeldValuesAreWholeStepsOfTwentyFourBits)
{
    // 44100 / 2000 = 22.05 gives a hold factor of 22; one-sample blocks let every held value be
    // checked.
    setRate (2000.0f);
    prepare (44100.0, 1);

    juce::Random random (7);

    for (int i = 0; i < 2000; ++i)
    {
        juce::AudioBuffer<float> buffer (2, 1);
        // Channel 0 spans [-1.5, 1.5), so clipping on both sides is exercised.
        buffer.setSample (0, 0, random.nextFloat() * 3.0f - 1.5f);
        buffer.setSample (1, 0, random.nextFloat() * 0.01f);
        run (buffer);

        for (const auto held : engine().getHeldSamples())
        {
            // Scaling by 2^23 is exact in double, so a whole result means a whole number of 24-bit
            // steps.
            const auto steps = static_cast<double> (held) * 8388608.0;
            ASSERT_EQ (steps, std::trunc (steps)) << held;
            ASSERT_GE (held, -1.0f);
            ASSERT_LT (held, 1.0f);
        }
    }
}
