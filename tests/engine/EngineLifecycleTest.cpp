/*
 * Tests how the processor's engine responds to host resets, prepares, format changes and bad
 * parameter values. Most tests drive the fixture's processor and play head and process blocks with
 * run. freshOutput builds a separate processor, prepares it and processes one block, giving the
 * output that an engine after a clearing reset must match sample for sample. Resets are requested
 * through flags that a later block carries out, and the tests check those flags before and after.
 */
#include "EngineTestFixture.h"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using engine_testing::EngineTest;
using engine_testing::noise;

namespace
{
// Compares bit for bit over a's channel count and length, so b must have at least as many channels
// and samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}

bool allZero (const std::vector<float>& values)
{
    // An empty vector also counts as all zero.
    return std::all_of (values.begin(), values.end(), [] (float v) { return v == 0.0f; });
}

// Collects what JUCE logs, so that a test can see which assertions fired.
class CapturingLogger : public juce::Logger
{
public:
    // Registers itself as JUCE's current logger for its lifetime and unregisters in the
    // destructor, so only one can be active at a time.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray messages;

private:
    void logMessage (const juce::String& message) override { messages.add (message); }
};

// What a freshly prepared processor makes of one block at a rate.
juce::AudioBuffer<float> freshOutput (float rate, double sampleRate, const juce::AudioBuffer<float>& input)
{
    // Sets the rate parameter, the sample rate and the buffer size, then prepares, then processes
    // one block. This is the same order the fixture's prepare follows.
    PluginProcessor fresh;
    fresh.rateParameter->setValueNotifyingHost (fresh.rateParameter->convertTo0to1 (rate));
    fresh.setRateAndBufferSizeDetails (sampleRate, input.getNumSamples());
    fresh.prepareToPlay (sampleRate, input.getNumSamples());

    auto buffer = input;
    juce::MidiBuffer midi;
    fresh.processBlock (buffer, midi);
    return buffer;
}
} // namespace

TEST_F (EngineTest, HostResetClearsTheEngineOnlyWhileStopped)
{
    for (const auto playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        setRate (900.0f);
        prepare (44100.0, 256);
        playHead.setPlaying (playing);

        for (int block = 0; block < 4; ++block)
        {
            auto buffer = noise (2, 256, block);
            run (buffer);
        }

        processor.reset();

        const auto input = noise (2, 256, 99);
        auto buffer = input;
        run (buffer);

        // When stopped, the reset clears the engine, so the next block matches a fresh processor.
        // When playing, the engine keeps its state and the output differs.
        EXPECT_EQ (sameSamples (buffer, freshOutput (900.0f, 44100.0, input)), ! playing);
    }
}

// In Audacity the transport's position is not to be trusted and its resets
// come while it plays: every reset and every prepare restarts the engine.
TEST_F (EngineTest, InAudacityResetsAndPreparesRestartTheEngineWhilePlaying)
{
    setAudacityHostForTests (true);
    // The unique_ptr serves only for its deleter, which restores the host answer when the test
    // leaves scope.
    const std::unique_ptr<void, void (*) (void*)> restoreHostAnswer (&playHead, [] (void*) { setAudacityHostForTests (std::nullopt); });

    PluginProcessor audacity;
    audacity.setPlayHead (&playHead);
    playHead.setPlaying (true);
    // The processor takes the forced host answer once a play head is set.
    EXPECT_TRUE (audacity.hostIsAudacity.load());

    audacity.rateParameter->setValueNotifyingHost (audacity.rateParameter->convertTo0to1 (900.0f));
    audacity.setRateAndBufferSizeDetails (44100.0, 256);
    audacity.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (audacity.audacityResetRequested.load()) << "set by the prepare";

    const auto runBlock = [&audacity] (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        audacity.processBlock (buffer, midi);
    };

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noise (2, 256, block);
        runBlock (buffer);
        // The first block carries out the prepare's request and clears the flag.
        EXPECT_FALSE (audacity.audacityResetRequested.load());
        playHead.advance (256);
    }

    const auto input = noise (2, 256, 99);

    for (const auto* request : { "reset", "prepare" })
    {
        SCOPED_TRACE (request);

        if (std::strcmp (request, "reset") == 0)
            audacity.reset();
        else
            audacity.prepareToPlay (44100.0, 256);

        // In Audacity, both a reset and a prepare set the Audacity flag instead of the ordinary
        // reset flag, even while playing.
        EXPECT_TRUE (audacity.audacityResetRequested.load());
        EXPECT_FALSE (audacity.resetRequested.load());

        auto buffer = input;
        runBlock (buffer);
        EXPECT_FALSE (audacity.audacityResetRequested.load());
        EXPECT_TRUE (sameSamples (buffer, freshOutput (900.0f, 44100.0, input))) << "the block starts from a cleared engine";

        auto more = noise (2, 256, 7);
        // An extra block between the two requests means the second request starts from an engine
        // that has already processed audio.
        runBlock (more);
    }

    audacity.setPlayHead (nullptr);
}

TEST_F (EngineTest, ResetRequestedBeforeTheFirstUpdateWaitsForTheSecond)
{
    setRate (900.0f);
    processor.reset();
    // Requesting a reset before any prepare sets the flag immediately.
    ASSERT_TRUE (processor.resetRequested.load());

    prepare (44100.0, 256);
    EXPECT_TRUE (processor.resetRequested.load()) << "the first update prepares and leaves the request";

    auto buffer = noise (2, 256, 1);
    run (buffer);
    EXPECT_FALSE (processor.resetRequested.load()) << "the second update carries it out";
}

TEST_F (EngineTest, FirstPrepareKeepsWhatBlocksBeforeItBuiltAndLaterOnesRestart)
{
    setRate (900.0f);

    // The host runs blocks before it prepares; the first of them prepares the
    // engine from the processor's defaults (44100 Hz, stereo).
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noise (2, 512, block);
        run (buffer);
    }

    setRate (3000.0f);
    auto buffer = noise (2, 64, 10);
    run (buffer);
    // These are preconditions: a glide between 900 and 3000 is still going, and the engine holds
    // non-zero samples.
    ASSERT_NE (engine().getRampedRate(), engine().getRequestedRate()) << "a glide is under way";
    ASSERT_FALSE (allZero (engine().getHeldSamples()));

    processor.prepareToPlay (44100.0, 512);
    EXPECT_NE (engine().getRampedRate(), engine().getRequestedRate()) << "the first prepare keeps the glide";
    EXPECT_FALSE (allZero (engine().getHeldSamples()));

    processor.prepareToPlay (44100.0, 512);
    // Only the second prepare clears the engine, ending the glide and zeroing the held samples.
    EXPECT_EQ (engine().getRampedRate(), engine().getRequestedRate()) << "a later prepare ends it";
    EXPECT_TRUE (allZero (engine().getHeldSamples()));
}

TEST_F (EngineTest, ChangeOfSampleRateOrChannelCountReprepares)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels;
        int holdFactor;
        bool reprepares = true;
    };

    // The host's rate is taken when it differs by more than 0.01 Hz.
    const std::vector<Case> cases {
        { "new sample rate", 48000.0, 2, 69 },
        { "one channel", 44100.0, 1, 63 },
        { "sample rate 0.02 Hz off", 44100.02, 2, 63 },
        { "sample rate 0.005 Hz off", 44100.005, 2, 63, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRate (2000.0f);
        prepare (44100.0, 128);
        auto warmUp = noise (2, 128, 5);
        run (warmUp);

        setRate (700.0f);
        run (warmUp);
        // Precondition: a glide is under way, so its ending shows that the engine was reprepared.
        ASSERT_NE (engine().getRampedRate(), engine().getRequestedRate());

        // The host changes the format without a prepare.
        processor.setRateAndBufferSizeDetails (c.sampleRate, 128);
        juce::AudioBuffer<float> silence (c.numChannels, 128);
        silence.clear();
        run (silence);

        if (! c.reprepares)
        {
            EXPECT_EQ (processor.sampleRate.load(), 44100.0f);
            EXPECT_EQ (engine().getSampleRate(), 44100.0);
            EXPECT_NE (engine().getRampedRate(), engine().getRequestedRate()) << "the glide goes on";
            continue;
        }

        EXPECT_EQ (engine().getRampedRate(), engine().getRequestedRate());
        // The engine's sample rate passes through a float, so 44100.02 is compared after rounding
        // to float.
        EXPECT_EQ (engine().getSampleRate(), static_cast<double> (static_cast<float> (c.sampleRate)));
        EXPECT_EQ (engine().getHoldFactor(), c.holdFactor);
        EXPECT_EQ (engine().getHeldSamples().size(), static_cast<size_t> (c.numChannels));
        EXPECT_TRUE (allZero (engine().getHeldSamples())) << "filters and held values start from zero";

        // A silent block after the reprepare must stay exactly silent.
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (silence.getSample (0, i), 0.0f);
    }
}

// A host can send a parameter value that is not a number. The rate in force
// stays the last good one, and the filters never see it.
TEST_F (EngineTest, RateThatIsNotANumberKeepsTheLastGoodRate)
{
    setRate (1200.0f);
    prepare (44100.0, 256);
    auto buffer = noise (2, 256, 1);
    run (buffer);
    const auto goodRate = engine().currentRate;
    const auto goodFactor = engine().getHoldFactor();

    CapturingLogger logger;
    // Stores NaN through the base parameter interface, as a host would.
    static_cast<juce::AudioProcessorParameter*> (processor.rateParameter)->setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (processor.rateParameter->get()));

    for (int block = 0; block < 8; ++block)
    {
        buffer = noise (2, 256, 2 + block);
        run (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }

    EXPECT_EQ (engine().currentRate, goodRate);
    EXPECT_EQ (engine().getHoldFactor(), goodFactor);
    // No logged message may mention the filter class, which would mean the NaN reached a filter.
    EXPECT_FALSE (logger.messages.joinIntoString ("\n").contains ("StateVariableTPTFilter")) << logger.messages.joinIntoString ("\n");

    setRate (1200.0f);
    buffer = noise (2, 256, 20);
    run (buffer);
    // Setting 1200 again matches the last good rate, so no glide starts.
    EXPECT_EQ (engine().getRampedRate(), engine().getRequestedRate()) << "the good rate again is no change";
}

// Every allowed sample rate, every corner of the range, gliding up and down:
// no cut-off may reach half the sample rate (JUCE would assert) and nothing
// may blow up.
TEST_F (EngineTest, AllSampleRatesAndRatesStayWithinTheFilters)
{
    const std::vector<double> sampleRates { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                            88200.0, 96000.0, 176400.0, 192000.0 };
    // The rates jump between the ends of the range and values just inside them, forcing glides
    // both up and down.
    const std::vector<float> rates { 700.0f, 36000.0f, 700.0f, 35999.0f, 3000.0f, 12000.0f, 701.0f, 30000.0f,
                                     8000.0f, 7999.0f, 35999.4f, 700.0f };

    for (const auto sampleRate : sampleRates)
    {
        SCOPED_TRACE (sampleRate);
        prepare (sampleRate, 512);

        for (size_t r = 0; r < rates.size(); ++r)
        {
            setRate (rates[r]);

            for (int block = 0; block < 4; ++block)
            {
                auto buffer = noise (2, 512, static_cast<juce::int64> (r * 10 + static_cast<size_t> (block)));
                run (buffer);

                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));

                // Both filter cut-offs must stay below half the sample rate at every block, during
                // glides too.
                ASSERT_LT (engine().getPreHoldCutoff(), sampleRate / 2.0);
                ASSERT_LT (engine().getPostHoldCutoff(), sampleRate / 2.0);
            }
        }
    }
}
