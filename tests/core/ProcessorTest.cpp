/*
 * Drives a PluginProcessor through the calls a host makes, with a FakePlayHead attached as its
 * play head, in a temporary home set up by TemporaryHomeTest. The tests check which bus layouts it
 * accepts and how a mono input reaches both outputs. They check that the output is silent without
 * inputs, and how prepareToPlay and processBlock update the atomic fields sampleRate, numChannels,
 * preparedBlockSize, maxBlockSize and currentBlockSize. They also check when reset() sets
 * resetRequested, which depends on the transport state read from the play head. Each test gets a
 * fresh processor and play head from the fixture.
 */
#include "core/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::FakePlayHead;
using testing_support::TemporaryHomeTest;

namespace
{
using Set = juce::AudioChannelSet;

// One row of the layout table; name is streamed into the failure message so a failing row can be
// told apart.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

// Builds a layout with exactly one input bus and one output bus; a disabled set still adds a bus,
// just one with no channels.
juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

class ProcessorTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;
    FakePlayHead playHead;

    void SetUp() override { processor.setPlayHead (&playHead); }
    // The play head is declared after the processor and so is destroyed first; detaching it here
    // keeps the processor from holding a dangling pointer while it is torn down.
    void TearDown() override { processor.setPlayHead (nullptr); }
};
} // namespace

// The rule the table pins down: the output bus must be mono or stereo, while the input may be any
// set, disabled included.
TEST_F (ProcessorTest, AcceptsMonoOrStereoOutputWhateverTheInput)
{
    const std::vector<LayoutCase> cases {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), true },
        { "no input, stereo out", Set::disabled(), Set::stereo(), true },
        { "5.1 in, mono out", Set::create5point1(), Set::mono(), true },
        { "stereo in, LCR out", Set::stereo(), Set::createLCR(), false },
        { "stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false },
        { "stereo in, no output", Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.input, c.output)), c.accepted) << c.name;

    // A layout with no output bus at all differs from one with a disabled output bus, and is
    // refused as well.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
}

TEST_F (ProcessorTest, ExtraOutputChannelsGetACopyOfInputChannelZero)
{
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::mono(), Set::stereo())));

    // 36000 Hz is the top of the rate range and its default, where the signal passes unchanged;
    // 700 Hz is the bottom, where it is processed.
    for (const auto rateHz : { 36000.0f, 700.0f })
    {
        SCOPED_TRACE (rateHz);
        processor.rateParameter->setValueNotifyingHost (processor.rateParameter->convertTo0to1 (rateHz));
        processor.prepareToPlay (48000.0, 64);
        processor.prepareToPlay (48000.0, 64); // a later prepare starts from clean filters

        juce::AudioBuffer<float> buffer (2, 64);
        // Seed 1 gives the same noise on every run, so a failure can be reproduced.
        juce::Random random (1);

        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            // Channel 1 starts at a constant unlike the noise, so any sample not overwritten by
            // channel 0's result shows up in the comparison below.
            buffer.setSample (1, i, 0.75f);
        }

        // The unprocessed copy against which channel 0 is compared afterwards.
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // Both outputs carry the mono input: untouched at the default rate,
        // processed alike at a low one.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;

        bool untouched = true;

        for (int i = 0; i < 64; ++i)
            untouched = untouched && buffer.getSample (0, i) == input.getSample (0, i);

        // Channel 0 must be bit-identical to its input only at 36000 Hz; at 700 Hz at least one
        // sample has to change.
        EXPECT_EQ (untouched, rateHz == 36000.0f);
    }
}

TEST_F (ProcessorTest, WithoutInputsTheOutputIsSilent)
{
    // The buffer is filled with 0.5 first, so any sample the processor leaves alone fails the
    // check for zeros.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::disabled(), Set::stereo())));
    processor.prepareToPlay (48000.0, 32);

    juce::AudioBuffer<float> buffer (2, 32);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (c, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

// A block of zero samples and a block of zero channels must change none of the atomics, and must
// not take the engine's first update.
TEST_F (ProcessorTest, EmptyBlocksLeaveTheBlockSizesAndTheEngineAlone)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    juce::AudioBuffer<float> noChannels (0, 128);

    // Before anything else: the engine's first update is the one that
    // prepares it, and an empty block must not use it up. A reset requested
    // now is carried out by the second update, so the prepare below (the
    // first) must leave it pending.
    processor.reset();
    processor.processBlock (empty, midi);
    processor.processBlock (noChannels, midi);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (processor.resetRequested.load());

    processor.processBlock (empty, midi);
    processor.processBlock (noChannels, midi);

    EXPECT_TRUE (processor.resetRequested.load());
    // 512 is what prepareToPlay leaves in currentBlockSize whatever block size it is given (see
    // the 128 case below), so this shows the empty blocks did not overwrite it.
    EXPECT_EQ (processor.currentBlockSize.load(), 512);
    EXPECT_EQ (processor.maxBlockSize.load(), 256);
    EXPECT_EQ (processor.numChannels.load(), 2);
}

// currentBlockSize follows each block, and maxBlockSize only grows: 100 leaves it at 256, while
// 1000 raises it to 1000. preparedBlockSize keeps the value from prepareToPlay.
TEST_F (ProcessorTest, BlocksUpdateChannelCountAndBlockSizes)
{
    processor.prepareToPlay (44100.0, 256);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> small (2, 100);
    small.clear();
    processor.processBlock (small, midi);
    EXPECT_EQ (processor.currentBlockSize.load(), 100);
    EXPECT_EQ (processor.maxBlockSize.load(), 256);

    juce::AudioBuffer<float> large (2, 1000);
    large.clear();
    processor.processBlock (large, midi);
    EXPECT_EQ (processor.currentBlockSize.load(), 1000);
    EXPECT_EQ (processor.maxBlockSize.load(), 1000);
    EXPECT_EQ (processor.preparedBlockSize.load(), 256);
}

TEST_F (ProcessorTest, PrepareRecordsTheFormatAndIgnoresANonPositiveRate)
{
    processor.prepareToPlay (96000.0, 128);
    EXPECT_EQ (processor.sampleRate.load(), 96000.0f);
    EXPECT_EQ (processor.preparedBlockSize.load(), 128);
    EXPECT_EQ (processor.maxBlockSize.load(), 128);
    EXPECT_EQ (processor.currentBlockSize.load(), 512);
    EXPECT_EQ (processor.numChannels.load(), 2);

    // A rate of zero or below leaves the last rate, but the block size given with it is still
    // recorded.
    processor.prepareToPlay (0.0, 64);
    EXPECT_EQ (processor.sampleRate.load(), 96000.0f);
    EXPECT_EQ (processor.preparedBlockSize.load(), 64);

    processor.prepareToPlay (-44100.0, 64);
    EXPECT_EQ (processor.sampleRate.load(), 96000.0f);
}

TEST_F (ProcessorTest, PrepareReadsTheTransportState)
{
    playHead.setPlaying (true);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_TRUE (processor.isPlaying.load());

    // A host that gives no position leaves the last known state.
    playHead.setHasPosition (false);
    playHead.setPlaying (false);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_TRUE (processor.isPlaying.load());
}

// The processor learns the transport state from the play head during processBlock; while it is
// playing, reset() requests nothing.
TEST_F (ProcessorTest, AResetIsOnlyRequestedWhileTheTransportIsStopped)
{
    processor.prepareToPlay (44100.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    playHead.setPlaying (true);
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (processor.isPlaying.load());
    processor.reset();
    EXPECT_FALSE (processor.resetRequested.load());

    playHead.setPlaying (false);
    processor.processBlock (buffer, midi);
    processor.reset();
    EXPECT_TRUE (processor.resetRequested.load());
    // A reset requested this way leaves audacityResetRequested unset.
    EXPECT_FALSE (processor.audacityResetRequested.load());
}

TEST_F (ProcessorTest, FixedAnswersToTheHost)
{
    EXPECT_EQ (processor.getName(), "Vonta Zira");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Out-of-range indices, including negative ones, still get the single program's name.
    for (int index : { 0, 1, -1, 42 })
        EXPECT_EQ (processor.getProgramName (index), "Default") << index;

    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // With no layout set, both buses default to two channels.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}
