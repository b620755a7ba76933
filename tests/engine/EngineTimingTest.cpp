/*
 * Checks the engine's timing: the 30 ms linear fade of the wet part, the geometric glide of the
 * rate, and the phase of the hold. The hold phase follows the playing timeline and rephases on
 * jumps longer than a block. It runs freely when stopped, when the host is flagged as Audacity,
 * and from the first block after bypass. timelineCountdown and freeRunningCountdown compute the
 * countdown the engine should report in each case.
 */
#include "EngineTestFixture.h"

#include <limits>
#include <optional>

using engine_testing::EngineTest;

namespace
{
// The countdown that puts new values on timeline multiples of the factor.
int timelineCountdown (std::int64_t nextPosition, int holdFactor)
{
    // % keeps the sign of the dividend, so adding the factor and taking % again maps negative
    // positions into [0, factor). For example, -5000 % 63 = -23, then +63 gives 40, so the
    // countdown is 23, and -4977 = -79 × 63.
    const auto v = ((nextPosition % holdFactor) + holdFactor) % holdFactor;
    return v == 0 ? 0 : holdFactor - static_cast<int> (v);
}

// The countdown after running freely for n samples.
int freeRunningCountdown (int countdown, int numSamples, int holdFactor)
{
    // For example, countdown 7 after 64 samples: (7 - 64) % 63 = -57, +63 gives 6. The new period
    // starting at sample 7 has 6 samples left.
    return ((countdown - numSamples) % holdFactor + holdFactor) % holdFactor;
}

juce::AudioBuffer<float> alternating (int numChannels, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (i % 2 == 0) ? amplitude : -amplitude);

    return buffer;
}
} // namespace

// Leaving bypass at 48 kHz: the processed signal fades in linearly over
// 1440 samples. A tone at half the sample rate is removed by the filters, so
// what is heard of it is the dry part alone, 1 - wet.
TEST_F (EngineTest, WetAmountRampsLinearlyOverThirtyMilliseconds)
{
    prepare (48000.0, 2048);
    auto bypassed = alternating (2, 2048, 0.5f);
    run (bypassed);
    ASSERT_TRUE (engine().isBypassed());

    setRate (35999.0f);
    auto buffer = alternating (2, 2048, 0.5f);
    run (buffer);

    // The expected dry part at sample i is 1 - (i + 1) / 1440, so the wet amount reaches 1 at
    // sample 1439. The first 200 samples are left unchecked.
    for (int i = 200; i < 1439; ++i)
    {
        const auto dry = buffer.getSample (0, i) / (i % 2 == 0 ? 0.5f : -0.5f);
        ASSERT_NEAR (dry, 1.0f - static_cast<float> (i + 1) / 1440.0f, 1.0e-4f) << "sample " << i;
    }

    // Once fully wet, the filters leave the half-sample-rate tone below 1e-6.
    for (int i = 1439; i < 2048; ++i)
        ASSERT_LT (std::abs (buffer.getSample (0, i)), 1.0e-6f) << "sample " << i;
}

TEST_F (EngineTest, RateGlidesGeometricallyOverThirtyMilliseconds)
{
    setRate (1000.0f);
    prepare (48000.0, 720);
    juce::AudioBuffer<float> buffer (2, 720);
    buffer.clear();
    run (buffer);
    // Rates are read back from the engine, as the parameter round trip may change their last bits.
    const auto from = engine().getRequestedRate();

    setRate (4000.0f);
    run (buffer);
    const auto to = engine().getRequestedRate();
    EXPECT_NEAR (engine().getRampedRate(), std::sqrt (from * to), 1.0e-6 * to) << "half way is the geometric mean";

    juce::AudioBuffer<float> shortBlock (2, 719);
    shortBlock.clear();
    run (shortBlock);
    EXPECT_LT (engine().getRampedRate(), to) << "one sample before the end";

    juce::AudioBuffer<float> oneSample (2, 1);
    oneSample.clear();
    run (oneSample);
    // Blocks of 720, 719 and 1 samples make up 1440; the glide ends exactly on the target, and
    // 48000 / 4000 gives factor 12.
    EXPECT_EQ (engine().getRampedRate(), to);
    EXPECT_EQ (engine().getHoldFactor(), 12);
}

TEST_F (EngineTest, LeavingBypassStartsAtTheNewRateWithoutAGlide)
{
    prepare (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    run (buffer);

    setRate (1000.0f);
    run (buffer);

    // No glide on leaving bypass: the rate is at its target at once, and only the wet amount
    // ramps, 64 of 1440 samples after one block.
    EXPECT_EQ (engine().getRampedRate(), engine().getRequestedRate());
    EXPECT_EQ (engine().getHoldFactor(), 48);
    EXPECT_NEAR (engine().getWetAmount(), 64.0f / 1440.0f, 1.0e-6f);
}

TEST_F (EngineTest, HoldPhaseFollowsThePlayingTimeline)
{
    constexpr int g = 63;
    setRate (700.0f);
    prepare (44100.0, 1);
    playHead.setPlaying (true);
    playHead.setPositionInSamples (1000);

    std::vector<float> held;
    std::vector<std::int64_t> positions;
    juce::Random random (11);

    for (int i = 0; i < g * 10; ++i)
    {
        positions.push_back (1000 + i);
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, random.nextFloat() - 0.5f);
        buffer.setSample (1, 0, 0.0f);
        run (buffer);
        playHead.advance (1);
        held.push_back (engine().getHeldSamples()[0]);
    }

    int changes = 0;

    for (size_t i = 1; i < held.size(); ++i)
    {
        if (held[i] != held[i - 1])
        {
            ++changes;
            EXPECT_EQ (positions[i] % g, 0) << "a new value at timeline position " << positions[i];
        }
    }

    // Positions 1000 to 1629 cross ten multiples of 63, from 1008 to 1575; eight changes allow a
    // few new values to equal old ones.
    EXPECT_GE (changes, 8);
}

TEST_F (EngineTest, TimelineJumpsLongerThanABlockRephaseTheHold)
{
    constexpr int g = 63;
    constexpr int block = 64;

    struct Case
    {
        const char* name;
        std::int64_t jump; // added to the position the next block would have had
        bool rephases;
        std::int64_t start = 1000;
        std::optional<std::int64_t> next {}; // in place of the jump, where it would not fit
    };

    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();

    // A jump of exactly one block either way keeps the phase, and one sample more rephases. The
    // lowest-to-highest and highest-to-lowest cases move by a distance that does not fit in
    // std::int64_t.
    const std::vector<Case> cases {
        { "continuous", 0, false },
        { "forward by less than a block", 10, false },
        { "back by exactly a block", -block, false },
        { "forward by exactly a block", block, false },
        { "forward by one more than a block", block + 1, true },
        { "back by one more than a block", -block - 1, true },
        { "loop back", -1000, true },
        { "locate far ahead", 100000, true },
        // Hosts with a pre-roll report positions before zero.
        { "across zero by less than a block", -34, false, -40 },
        { "negative, continuous", 0, false, -5000 },
        { "negative, back by one more than a block", -block - 1, true, -5000 },
        { "negative, forward by exactly a block", block, false, -5000 },
        { "from the lowest position to zero", 0, true, lowest + 1000, 0 },
        { "from the lowest position to the highest", 0, true, lowest + 1000, highest - 1000 },
        { "from the highest position to the lowest", 0, true, highest - 1000, lowest },
        { "at the highest position, continuous", 0, false, highest - 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRate (700.0f);
        prepare (44100.0, block); // a later prepare restarts: the phase is free again
        playHead.setPlaying (true);
        playHead.setPositionInSamples (c.start);

        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        run (buffer);
        ASSERT_TRUE (engine().isTimelineAligned());
        // The first playing block aligns to the timeline: from start 1000, 1064 % 63 = 56, so 7
        // samples remain until 1071 = 17 × 63.
        ASSERT_EQ (engine().getHoldCountdown(), timelineCountdown (c.start + block, g));
        const auto countdown = engine().getHoldCountdown();

        const auto next = c.next.has_value() ? *c.next : c.start + block + c.jump;
        playHead.setPositionInSamples (next);
        run (buffer);

        // A rephase takes the countdown from the new position; otherwise it runs on from the first
        // block's countdown as if no jump had happened.
        const auto expected = c.rephases ? timelineCountdown (next + block, g)
                                         : freeRunningCountdown (countdown, block, g);
        EXPECT_EQ (engine().getHoldCountdown(), expected);
    }
}

TEST_F (EngineTest, HoldPhaseRunsFreelyWhenStoppedOrInAudacity)
{
    constexpr int g = 63;
    constexpr int block = 100;

    for (const auto audacity : { false, true })
    {
        SCOPED_TRACE (audacity ? "Audacity, playing" : "stopped");
        setRate (700.0f);
        prepare (44100.0, block);
        // With the Audacity flag set the transport plays, yet positions jumping 7777 per block,
        // far beyond a block, still leave the phase free.
        processor.hostIsAudacity.exchange (audacity);
        playHead.setPlaying (audacity);

        int countdown = engine().getHoldCountdown();

        for (int i = 0; i < 5; ++i)
        {
            playHead.setPositionInSamples (12345 + 7777 * i);
            juce::AudioBuffer<float> buffer (2, block);
            buffer.clear();
            run (buffer);
            countdown = freeRunningCountdown (countdown, block, g);
            EXPECT_EQ (engine().getHoldCountdown(), countdown);
            EXPECT_FALSE (engine().isTimelineAligned());
        }
    }

    processor.hostIsAudacity.exchange (false);
}

// The first block after bypass takes a new value at its first sample, whatever
// phase the timeline would give, and keeps that phase while playback runs on.
TEST_F (EngineTest, FirstBlockAfterBypassTakesANewValueAtOnce)
{
    constexpr int g = 63;
    constexpr int block = 64;
    prepare (44100.0, block);
    playHead.setPlaying (true);
    playHead.setPositionInSamples (1000);

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    run (buffer);
    playHead.advance (block);
    ASSERT_TRUE (engine().isBypassed());

    setRate (700.0f);
    run (buffer);
    playHead.advance (block);
    // The first sample takes a new value, so the countdown starts from 0: (0 - 64) % 63 = -1, +63
    // gives 62. The timeline at 1064 would have given 6.
    auto countdown = freeRunningCountdown (0, block, g);
    EXPECT_EQ (engine().getHoldCountdown(), countdown);

    for (int i = 0; i < 3; ++i)
    {
        run (buffer);
        playHead.advance (block);
        countdown = freeRunningCountdown (countdown, block, g);
        EXPECT_EQ (engine().getHoldCountdown(), countdown);
    }
}

// During a glide the anti-alias cascade follows the ramp sample by sample; the
// smoothing cascade moves only when a new value is taken with a new factor.
TEST_F (EngineTest, DuringAGlideOnlyTheFirstCascadeMovesEverySample)
{
    setRate (4000.0f);
    prepare (48000.0, 1);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    run (buffer);

    setRate (1000.0f);
    int preChanges = 0;
    int samples = 0;

    // The test steps one sample at a time until the glide from 4000 down to 1000 Hz ends, running
    // at least once; the 1440 cap stops a glide that never ends.
    while (engine().getRampedRate() != engine().getRequestedRate() || samples == 0)
    {
        const auto pre = engine().getPreHoldCutoff();
        const auto post = engine().getPostHoldCutoff();
        const auto factor = engine().getHoldFactor();

        run (buffer);
        ++samples;

        // Right after a new value is taken, the countdown reads factor - 1.
        const auto tookNewValue = engine().getHoldCountdown() == engine().getHoldFactor() - 1;
        preChanges += engine().getPreHoldCutoff() != pre ? 1 : 0;

        if (engine().getPostHoldCutoff() != post)
        {
            EXPECT_TRUE (tookNewValue) << "sample " << samples;
            EXPECT_NE (engine().getHoldFactor(), factor) << "sample " << samples;
        }

        ASSERT_LE (samples, 1440);
    }

    EXPECT_EQ (samples, 1440);
    // The factor goes from 12 to 48, and more than 1000 cut-off moves shows the first cascade
    // following the ramp on most samples.
    EXPECT_GT (preChanges, 1000);
}
