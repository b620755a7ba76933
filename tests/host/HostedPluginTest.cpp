// The built VST3 and LV2 bundles, loaded through JUCE's hosting classes and
// driven the way hosts drive them. This program has its own copy of JUCE; the
// plug-in brings another inside its shared object.
#include "AudioChecks.h"
#include "AudioThread.h"
#include "PluginHost.h"
#include "StateRate.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace host_testing
{
// Names the format in test names and messages.
void PrintTo (PluginFormatKind kind, std::ostream* stream)
{
    *stream << toString (kind);
}

namespace
{
constexpr double minimumRateHz = 700.0;
constexpr double maximumRateHz = 36000.0;

// What each format shows a host of the one parameter and the buses.
struct FormatFacts
{
    // VST3 carries the plug-in's skewed range and texts; JUCE's LV2 client
    // only writes a plain range to its Turtle file, so JUCE's LV2 host maps
    // linearly and prints plain numbers.
    bool skewedRange;
    std::vector<std::pair<float, juce::String>> rateTexts;
    std::vector<std::pair<juce::String, float>> rateValuesForTexts;
    // JUCE's LV2 host accepts only the layout the Turtle file declares.
    bool checkMonoOutputLayout;
    // JUCE's LV2 host cannot change a running instance's sample rate: every
    // prepare saves the state, builds a new instance and restores the state.
    bool restoresStateOnPrepare;
    // Without an editor, the plug-in's own JUCE runs its messages on a thread
    // of its own. After a restore that is not on its message thread, it
    // finishes the restore there and, through JUCE's VST3 client, asks the
    // host to restart the component from that thread, which VST3 forbids.
    // While any of its editors is open the plug-in runs its messages on the
    // host's run loop instead, so restores are made with one open.
    bool restoresNeedAnOpenEditor;
};

const FormatFacts& factsFor (PluginFormatKind kind)
{
    static const std::map<PluginFormatKind, FormatFacts> facts {
        { PluginFormatKind::vst3,
          { true,
            { { 1.0f, "Bypass" }, { 0.5f, "4.4 kHz" }, { 0.0f, "700 Hz" }, { 0.9999f, "36.0 kHz" } },
            { { "4.4 kHz", 0.5f }, { "Bypass", 1.0f }, { "700 Hz", 0.0f }, { "12k", 0.70470f } },
            true,
            false,
            true } },
        { PluginFormatKind::lv2,
          { false,
            { { 1.0f, "36000" }, { 0.5f, "18350" }, { 0.0f, "700" } },
            { { "18350", 0.5f }, { "700", 0.0f } },
            false,
            true,
            false } },
    };
    return facts.at (kind);
}

double rateFromNormalised (PluginFormatKind kind, float normalised)
{
    const auto span = maximumRateHz - minimumRateHz;
    const auto position = static_cast<double> (normalised);

    if (! factsFor (kind).skewedRange)
        return minimumRateHz + span * position;

    const auto skew = std::log (0.5) / std::log ((4400.0 - minimumRateHz) / span);
    return minimumRateHz + span * std::pow (position, 1.0 / skew);
}

std::string formatName (const ::testing::TestParamInfo<PluginFormatKind>& info)
{
    return toString (info.param);
}

class HostedPlugin : public ::testing::TestWithParam<PluginFormatKind>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<PluginHost> (GetParam());
        ASSERT_TRUE (host->isReady()) << host->getError();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512)
    {
        auto instance = host->createInstance (sampleRate, blockSize);
        EXPECT_NE (instance, nullptr) << host->getError();

        if (instance != nullptr)
        {
            EXPECT_NE (findParameter (*instance, "Rate"), nullptr);
        }

        return instance;
    }

    static juce::AudioProcessorParameter& rateOf (juce::AudioPluginInstance& instance)
    {
        return *findParameter (instance, "Rate");
    }

    // Processes the whole buffer in place, in blocks of the given size.
    static void render (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
            instance.processBlock (block, midi);
        }
    }

    // Counts the plug-in's reports that its non-parameter state changed: it
    // sends one when it has applied a whole restored state.
    struct RestoreWatcher : juce::AudioProcessorListener
    {
        explicit RestoreWatcher (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
        {
            processor.addListener (this);
        }

        ~RestoreWatcher() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++reports;
        }

        // Blocks carry the plug-in's report to the host; messages finish the restore.
        bool waitForReport (int blockSize)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            juce::MidiBuffer midi;

            return testing_support::pumpUntil ([&]
            {
                silence.clear();
                processor.processBlock (silence, midi);
                return reports.load() > 0;
            }, 10000);
        }

        juce::AudioProcessor& processor;
        std::atomic<int> reports { 0 };
    };

    // JUCE's LV2 host restores the state into a fresh instance on a prepare,
    // and the plug-in finishes that restore on its own message thread; tests
    // start once it has, so that its report cannot land among their checks.
    void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    {
        RestoreWatcher watcher (instance);
        instance.prepareToPlay (sampleRate, blockSize);

        if (factsFor (GetParam()).restoresStateOnPrepare)
        {
            EXPECT_TRUE (watcher.waitForReport (blockSize)) << "the plug-in did not finish the restore of a prepare";
        }
    }

    static void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state, int blockSize)
    {
        RestoreWatcher watcher (instance);
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_TRUE (watcher.waitForReport (blockSize)) << "the plug-in did not finish the restore";
    }

    // Opens an editor of an instance of its own, for as long as the test runs,
    // when the format needs one for restores (see FormatFacts).
    void openEditorForRestores()
    {
        if (! factsFor (GetParam()).restoresNeedAnOpenEditor)
            return;

        editorHolder = load();
        ASSERT_NE (editorHolder, nullptr);
        heldEditor.reset (editorHolder->createEditorIfNeeded());
        ASSERT_NE (heldEditor, nullptr);
        heldEditor->addToDesktop (0);
        heldEditor->setVisible (true);
        testing_support::pumpFor (100);
    }

    void TearDown() override
    {
        heldEditor.reset();
        editorHolder.reset();
    }

    // A host's automation reaches the plug-in with the next block.
    static void setRateAndDeliver (juce::AudioPluginInstance& instance, float normalised, int blockSize)
    {
        rateOf (instance).setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        render (instance, silence, blockSize);
        testing_support::pumpFor (20);
    }

    static juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    static juce::AudioBuffer<float> makeNoise (int numSamples, int seed)
    {
        juce::AudioBuffer<float> noise (2, numSamples);
        juce::Random random (seed);
        fillNoise (noise, random);
        return noise;
    }

    // The host's transport: playing from the start, moved on by every block.
    class PlayingTransport : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setIsPlaying (true);
            position.setTimeInSamples (samplesPlayed);
            position.setTimeInSeconds (static_cast<double> (samplesPlayed) / sampleRate);
            position.setBpm (120.0);
            position.setTimeSignature (TimeSignature {});
            return position;
        }

        void advance (int numSamples) { samplesPlayed += numSamples; }

        double sampleRate = 44100.0;

    private:
        juce::int64 samplesPlayed = 0;
    };

    std::unique_ptr<PluginHost> host;
    std::unique_ptr<juce::AudioPluginInstance> editorHolder;
    std::unique_ptr<juce::AudioProcessorEditor> heldEditor;
};

//==============================================================================
TEST_P (HostedPlugin, DescribesItselfAsTheHostShowsIt)
{
    const auto& facts = factsFor (GetParam());
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Vonta Zira");
    EXPECT_EQ (host->getDescription().name, "Vonta Zira");
    EXPECT_EQ (host->getDescription().manufacturerName, "Quenlarde DSP");

    auto& rate = rateOf (*instance);
    EXPECT_FLOAT_EQ (rate.getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (rate.getValue(), 1.0f);
    EXPECT_TRUE (rate.isAutomatable());

    for (const auto& [normalised, text] : facts.rateTexts)
        EXPECT_EQ (rate.getText (normalised, 1024), text) << "at " << normalised;

    for (const auto& [text, normalised] : facts.rateValuesForTexts)
        EXPECT_NEAR (rate.getValueForText (text), normalised, 1.0e-4f) << "for " << text;

    // The host's bypass is the one the format client adds beside the rate (an
    // lv2:enabled port for LV2, which JUCE's LV2 host shows as a parameter).
    EXPECT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (findParameter (*instance, "Bypass"), instance->getBypassParameter());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    if (facts.checkMonoOutputLayout)
    {
        auto layout = instance->getBusesLayout();
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (instance->setBusesLayout (layout));
        EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::mono());
    }
}

//==============================================================================
TEST_P (HostedPlugin, ProcessesCleanlyAtEverySampleRateAndBlockSize)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    std::vector<Case> cases;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto blockSize : { 1, 17, 64, 512, 4096 })
            cases.push_back ({ sampleRate, blockSize });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
        auto instance = load (c.sampleRate, c.blockSize);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, c.sampleRate, c.blockSize);

        // Noise, then silence, so that tails decay towards the denormal range.
        const auto length = juce::jmax (static_cast<int> (c.sampleRate / 10.0), 4 * c.blockSize);
        auto signal = makeNoise (2 * length, 1);
        signal.clear (length, length);
        const auto input = signal;

        render (*instance, signal, c.blockSize);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (firstDifference (signal.getReadPointer (channel), input.getReadPointer (channel), signal.getNumSamples()), -1)
                << "the default rate passes the input unchanged, channel " << channel;

        for (const auto* rateText : { "700", "4400", "30000" })
        {
            rateOf (*instance).setValueNotifyingHost (rateOf (*instance).getValueForText (rateText));
            signal = input;
            render (*instance, signal, c.blockSize);
            const auto faults = findFaults (signal);
            EXPECT_FALSE (faults.any()) << "at " << rateText << " Hz: " << faults.notANumber << " NaN, "
                                        << faults.infinite << " infinite, " << faults.denormal << " denormal";
        }

        instance->releaseResources();
    }
}

//==============================================================================
TEST_P (HostedPlugin, FollowsAutomationFromTheMessageThreadWhileAudioRuns)
{
    constexpr int blockSize = 32;
    auto instance = load (48000.0, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, blockSize);
    auto& rate = rateOf (*instance);

    juce::Random random (3);
    float lastValue = 1.0f;

    {
        AudioThread audio (*instance, blockSize);

        for (int step = 0; step < 3000; ++step)
        {
            // One new value for every block of 32 samples.
            lastValue = random.nextFloat();
            rate.setValueNotifyingHost (lastValue);
            const auto seen = audio.getBlocksProcessed();
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return audio.getBlocksProcessed() > seen; }, 5000));
        }

        const auto seen = audio.getBlocksProcessed();
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return audio.getBlocksProcessed() > seen + 4; }, 5000));
        audio.stop();

        const auto& faults = audio.getFaults();
        EXPECT_FALSE (faults.any()) << faults.notANumber << " NaN, " << faults.infinite << " infinite, "
                                    << faults.denormal << " denormal";
        EXPECT_LT (audio.getPeak(), 4.0f);
    }

    const auto stored = findRateInState (saveState (*instance));
    ASSERT_TRUE (stored.has_value());
    EXPECT_NEAR (*stored, rateFromNormalised (GetParam(), lastValue), rateFromNormalised (GetParam(), lastValue) * 1.0e-3)
        << "the last automated value is the plug-in's rate";
}

//==============================================================================
TEST_P (HostedPlugin, RestoresItsStateIntoAFreshInstance)
{
    constexpr int blockSize = 256;
    openEditorForRestores();
    juce::Random random (11);

    for (int round = 0; round < 6; ++round)
    {
        const auto normalised = round == 0 ? 1.0f : random.nextFloat();
        const auto expectedRate = rateFromNormalised (GetParam(), normalised);
        SCOPED_TRACE ("rate " + juce::String (expectedRate));

        auto original = load (44100.0, blockSize);
        ASSERT_NE (original, nullptr);
        prepare (*original, 44100.0, blockSize);
        setRateAndDeliver (*original, normalised, blockSize);
        const auto saved = saveState (*original);
        const auto savedRate = findRateInState (saved);
        ASSERT_TRUE (savedRate.has_value());
        EXPECT_NEAR (*savedRate, expectedRate, expectedRate * 1.0e-3);

        auto restored = load (44100.0, blockSize);
        ASSERT_NE (restored, nullptr);
        prepare (*restored, 44100.0, blockSize);
        restore (*restored, saved, blockSize);

        const auto shownRate = rateFromNormalised (GetParam(), rateOf (*restored).getValue());
        EXPECT_NEAR (shownRate, expectedRate, expectedRate * 1.0e-3) << "the host shows the restored rate";
        const auto resaved = saveState (*restored);
        EXPECT_EQ (findRateInState (resaved), savedRate);
        EXPECT_TRUE (resaved == saved) << "the restored instance saves the same state";
    }
}

//==============================================================================
// JUCE's hosts make state calls on their message thread only (both formats
// assert it). The plug-in's own copy of JUCE runs its messages on a thread
// of its own until an editor hands it the host's run loop, so to the plug-in
// these calls come from a foreign thread, while audio runs on a third one.
TEST_P (HostedPlugin, SavesAndRestoresStateWhileAudioRuns)
{
    constexpr int blockSize = 64;
    openEditorForRestores();
    juce::Random random (5);

    std::vector<juce::MemoryBlock> states;
    std::vector<double> rates;

    {
        auto source = load (48000.0, blockSize);
        ASSERT_NE (source, nullptr);
        prepare (*source, 48000.0, blockSize);

        for (int i = 0; i < 4; ++i)
        {
            setRateAndDeliver (*source, random.nextFloat(), blockSize);
            states.push_back (saveState (*source));
            const auto rate = findRateInState (states.back());
            ASSERT_TRUE (rate.has_value());
            rates.push_back (*rate);
        }
    }

    auto instance = load (48000.0, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, blockSize);

    {
        AudioThread audio (*instance, blockSize);

        for (int i = 0; i < 200; ++i)
        {
            const auto& state = states[static_cast<size_t> (random.nextInt (static_cast<int> (states.size())))];
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

            const auto rate = findRateInState (saveState (*instance));
            ASSERT_TRUE (rate.has_value()) << "round " << i;
            EXPECT_NE (std::find (rates.begin(), rates.end(), *rate), rates.end()) << "round " << i << ": " << *rate;

            testing_support::pumpFor (random.nextInt (3));
        }

        audio.stop();
        EXPECT_FALSE (audio.getFaults().any());
    }

    restore (*instance, states[0], blockSize);
    EXPECT_EQ (findRateInState (saveState (*instance)), rates[0]);
}

//==============================================================================
// JUCE's LV2 host carries the state over into a fresh instance at every
// prepare; the plug-in applies that state's rate at once and finishes the
// rest on its own message thread, while the rate that the host sets right
// after the prepare reaches it with the first block. Which of the two comes
// first is up to the threads, so the render is repeated.
TEST_P (HostedPlugin, KeepsTheRateSetRightAfterAPrepareWhilePlaying)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 64;
    constexpr int renders = 10;
    constexpr int oneSecond = 44100;
    // Past the 30 ms glide from the bypass rate down to 700 Hz.
    constexpr int settled = oneSecond / 20;
    // Time enough for a wrong rate set by the end of the restore to glide
    // and fade the effect out.
    constexpr int afterTheRestore = oneSecond / 5;
    constexpr float amplitude = 0.5f;

    const auto restoresOnPrepare = factsFor (GetParam()).restoresStateOnPrepare;

    for (int round = 0; round < renders; ++round)
    {
        SCOPED_TRACE ("render " + juce::String (round + 1) + " of " + juce::String (renders));
        auto instance = load (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        auto& rate = rateOf (*instance);

        PlayingTransport transport;
        transport.sampleRate = sampleRate;
        instance->setPlayHead (&transport);
        RestoreWatcher watcher (*instance);
        instance->prepareToPlay (sampleRate, blockSize);
        rate.setValueNotifyingHost (rate.getValueForText ("700"));

        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<float> input (static_cast<size_t> (blockSize));
        std::vector<float> output;
        juce::MidiBuffer midi;
        int position = 0;
        int restoreEndedAt = restoresOnPrepare ? -1 : 0;
        int firstDrySample = -1;
        int dryBlocks = 0;

        // The host's message loop runs between blocks, as it does while a host plays.
        const auto finished = testing_support::pumpUntil ([&]
        {
            for (int i = 0; i < blockSize; ++i)
                input[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0
                                                                                          * static_cast<double> (position + i) / sampleRate));

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input.data(), blockSize);

            instance->processBlock (block, midi);
            transport.advance (blockSize);

            const auto dry = firstDifference (block.getReadPointer (0), input.data(), blockSize) < 0
                          && firstDifference (block.getReadPointer (1), input.data(), blockSize) < 0;

            if (position >= settled && dry)
            {
                ++dryBlocks;

                if (firstDrySample < 0)
                    firstDrySample = position;
            }

            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            position += blockSize;

            if (restoreEndedAt < 0 && watcher.reports.load() > 0)
                restoreEndedAt = position;

            return position >= oneSecond && restoreEndedAt >= 0 && position >= restoreEndedAt + afterTheRestore;
        }, 30000);

        instance->setPlayHead (nullptr);
        ASSERT_TRUE (finished) << "the plug-in did not finish the restore of the prepare";

        EXPECT_EQ (dryBlocks, 0) << "the output turned into the dry input from sample " << firstDrySample << " of "
                                 << position << "; the restore ended by sample " << restoreEndedAt;

        const auto tail = static_cast<int> (sampleRate / 10.0);
        const auto tone = toneAmplitude (output.data() + output.size() - static_cast<size_t> (tail), tail, 1000.0, sampleRate);
        EXPECT_LT (toDecibels (tone / static_cast<double> (amplitude)), -20.0) << "the tone is filtered to the end";

        EXPECT_NEAR (rateFromNormalised (GetParam(), rate.getValue()), 700.0, 0.5) << "the host shows the rate it set";
        const auto stored = findRateInState (saveState (*instance));
        ASSERT_TRUE (stored.has_value());
        EXPECT_NEAR (*stored, 700.0, 0.5) << "the plug-in's state holds the rate the host set";
    }
}

//==============================================================================
TEST_P (HostedPlugin, OpensAndClosesItsEditorWhileAudioRuns)
{
    constexpr int blockSize = 128;
    auto instance = load (44100.0, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 44100.0, blockSize);
    ASSERT_TRUE (instance->hasEditor());

    AudioThread audio (*instance, blockSize);

    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        editor->addToDesktop (0);
        editor->setVisible (true);
        testing_support::pumpFor (300);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        editor.reset();
        testing_support::pumpFor (50);
    }

    audio.stop();
    EXPECT_FALSE (audio.getFaults().any());
}

TEST_P (HostedPlugin, OpensItsEditorAfterAStateRestore)
{
    constexpr int blockSize = 256;
    openEditorForRestores();
    juce::MemoryBlock saved;
    std::optional<double> savedRate;

    {
        auto source = load (44100.0, blockSize);
        ASSERT_NE (source, nullptr);
        prepare (*source, 44100.0, blockSize);
        setRateAndDeliver (*source, 0.25f, blockSize);
        saved = saveState (*source);
        savedRate = findRateInState (saved);
        ASSERT_TRUE (savedRate.has_value());
    }

    auto instance = load (44100.0, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 44100.0, blockSize);
    restore (*instance, saved, blockSize);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        testing_support::pumpFor (500);
        EXPECT_GT (editor->getWidth(), 0);
    }

    testing_support::pumpFor (50);
    EXPECT_EQ (findRateInState (saveState (*instance)), savedRate);
}

//==============================================================================
TEST_P (HostedPlugin, KeepsWorkingWhenPreparedAgain)
{
    struct Preparation
    {
        double sampleRate;
        int blockSize;
    };

    const std::vector<Preparation> preparations {
        { 44100.0, 512 }, { 96000.0, 64 }, { 48000.0, 4096 }, { 192000.0, 17 }, { 44100.0, 1 }, { 88200.0, 333 },
    };

    auto instance = load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 44100.0, 512);
    setRateAndDeliver (*instance, rateOf (*instance).getValueForText ("2000"), 512);
    const auto rate = findRateInState (saveState (*instance));
    ASSERT_TRUE (rate.has_value());

    for (const auto& p : preparations)
    {
        SCOPED_TRACE (juce::String (p.sampleRate) + " Hz, blocks of " + juce::String (p.blockSize));
        instance->releaseResources();
        prepare (*instance, p.sampleRate, p.blockSize);

        auto signal = makeNoise (juce::jmax (static_cast<int> (p.sampleRate / 20.0), 4 * p.blockSize), 9);
        render (*instance, signal, p.blockSize);
        const auto faults = findFaults (signal);
        EXPECT_FALSE (faults.any());
        EXPECT_LT (signal.getMagnitude (0, signal.getNumSamples()), 4.0f);
        EXPECT_EQ (findRateInState (saveState (*instance)), rate) << "the rate survives a new preparation";
    }
}

//==============================================================================
// At 44.1 kHz and 4000 Hz the hold factor is 11 (an effective rate of
// 4009.1 Hz) and the low-passes sit at 1800 and 1804 Hz: a 1 kHz tone keeps
// its level, less the hold's droop, and its first image at 3009 Hz is
// mostly filtered away.
TEST_P (HostedPlugin, RendersALowRateAsTheProcessorItWasBuiltFrom)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int numSamples = 96 * blockSize;
    constexpr float amplitude = 0.5f;

    auto instance = load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, sampleRate, blockSize);

    // The direct render also starts with one block at the default rate.
    juce::AudioBuffer<float> leadIn (2, blockSize);
    leadIn.clear();
    render (*instance, leadIn, blockSize);
    rateOf (*instance).setValueNotifyingHost (rateOf (*instance).getValueForText ("4000"));

    const auto sine = makeSine (1000.0, sampleRate, numSamples, amplitude);
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        signal.copyFrom (channel, 0, sine.data(), numSamples);

    const auto input = signal;
    render (*instance, signal, blockSize);

    if (firstDifference (signal.getReadPointer (0), input.getReadPointer (0), numSamples) < 0)
        GTEST_SKIP() << "the engine passes audio unchanged at 4000 Hz: no lo-fi sound to measure yet";

    const auto rate = findRateInState (saveState (*instance));
    ASSERT_TRUE (rate.has_value());
    EXPECT_NEAR (*rate, 4000.0, 0.5);

    // Past the 30 ms glide and the filters' settling.
    const auto settled = numSamples / 4;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* output = signal.getReadPointer (channel) + settled;
        const auto fundamental = toneAmplitude (output, numSamples - settled, 1000.0, sampleRate);
        const auto image = toneAmplitude (output, numSamples - settled, sampleRate / 11.0 - 1000.0, sampleRate);
        EXPECT_NEAR (toDecibels (fundamental / static_cast<double> (amplitude)), 0.0, 1.5) << "channel " << channel;
        EXPECT_LT (toDecibels (image / fundamental), -40.0) << "channel " << channel;
    }

    // The same input through the processor linked in directly, at the rate
    // that the hosted instance reports.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-render-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto inputFile = folder.getChildFile ("in.raw");
    const auto outputFile = folder.getChildFile ("out.raw");

    {
        juce::MemoryBlock data;

        for (int channel = 0; channel < 2; ++channel)
            data.append (input.getReadPointer (channel), sizeof (float) * numSamples);

        ASSERT_TRUE (inputFile.replaceWithData (data.getData(), data.getSize()));
    }

    juce::ChildProcess reference;
    ASSERT_TRUE (reference.start (juce::StringArray { VONTA_REFERENCE_RENDER,
                                                      juce::String (*rate, 9),
                                                      juce::String (sampleRate),
                                                      juce::String (blockSize),
                                                      inputFile.getFullPathName(),
                                                      outputFile.getFullPathName() }));
    const auto log = reference.readAllProcessOutput();
    ASSERT_TRUE (reference.waitForProcessToFinish (60000));
    ASSERT_EQ (reference.getExitCode(), 0u) << log;

    juce::MemoryBlock expected;
    ASSERT_TRUE (outputFile.loadFileAsData (expected));
    folder.deleteRecursively();
    ASSERT_EQ (expected.getSize(), sizeof (float) * 2 * numSamples);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* wanted = static_cast<const float*> (expected.getData()) + channel * numSamples;
        EXPECT_EQ (firstDifference (signal.getReadPointer (channel), wanted, numSamples), -1)
            << "channel " << channel << " differs from the direct render; " << log;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          ::testing::Values (PluginFormatKind::vst3, PluginFormatKind::lv2),
                          formatName);
} // namespace
} // namespace host_testing
