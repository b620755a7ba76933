#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace state_testing;
using testing_support::TemporaryHomeTest;

namespace
{
class SessionStateTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;

    // Posted messages from threads that have been joined are already queued.
    static void drainMessages() { testing_support::pumpFor (50); }

    void TearDown() override { drainMessages(); }

    bool restoreApplied (std::int32_t counterBefore)
    {
        return testing_support::pumpUntil ([&] { return processor.stateChangeCounter.load() != counterBefore; }, 5000);
    }

    void expectLiveState (float rate, bool dirty, const juce::String& name)
    {
        EXPECT_NEAR (processor.rateParameter->get(), rate, 0.01f);
        EXPECT_EQ (processor.presetState.isDirty(), dirty);
        EXPECT_EQ (processor.presetState.getName(), name);
    }
};
} // namespace

TEST_F (SessionStateTest, ASaveOnTheMessageThreadIsTheLiveStateAndRefreshesTheCache)
{
    setRate (processor, 2500.0f);
    processor.presetState.setDirty (true);
    processor.presetState.setName ("Edited");

    const auto saved = readBlob (save (processor));
    ASSERT_TRUE (saved.valid);
    EXPECT_NEAR (saved.rate, 2500.0f, 0.01f);
    EXPECT_TRUE (saved.dirty);
    EXPECT_EQ (saved.name, "Edited");

    // The cache is JUCE's default XML text, header and all.
    const auto cached = processor.getCachedInternalStateXml();
    EXPECT_TRUE (cached.startsWith ("<?xml"));
    EXPECT_TRUE (cached.contains ("\r\n"));
    EXPECT_TRUE (cached.contains ("presetName=\"Edited\""));
}

TEST_F (SessionStateTest, ASaveOffTheMessageThreadJoinsTheLiveRateWithTheCachedPreset)
{
    setRate (processor, 3000.0f);
    processor.presetState.setName ("Renamed");

    auto saved = readBlob (saveOnHostThread (processor));
    ASSERT_TRUE (saved.valid);
    EXPECT_NEAR (saved.rate, 3000.0f, 0.01f);
    EXPECT_EQ (saved.name, "Default Preset");

    // A refresh asked for off the message thread lands once messages run.
    onHostThread ([&] { processor.cacheInternalState(); });
    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Default Preset");

    drainMessages();
    saved = readBlob (saveOnHostThread (processor));
    EXPECT_EQ (saved.name, "Renamed");
    EXPECT_NEAR (saved.rate, 3000.0f, 0.01f);
}

TEST_F (SessionStateTest, ASaveOffTheMessageThreadUsesWhateverTheCacheHolds)
{
    struct Case
    {
        const char* name;
        const char* cache;
        const char* savedChild; // null: the host's block is left untouched
    };

    const std::vector<Case> cases {
        { "no cache yet", "", nullptr },
        { "not XML", "InternalState", nullptr },
        { "broken XML", "<InternalState version=\"1\"><PresetTree", nullptr },
        { "a recursive entity", R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><InternalState version="&e;"/>)", nullptr },
        { "any tree", "<Other version=\"7\"/>", "Other" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setCachedInternalStateXmlForTesting (c.cache);

        const juce::MemoryBlock untouched ("host's own bytes", 16);
        auto blob = untouched;
        onHostThread ([&] { processor.getStateInformation (blob); });

        if (c.savedChild == nullptr)
        {
            EXPECT_EQ (blob, untouched);
            continue;
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        ASSERT_NE (xml, nullptr);
        const auto tree = juce::ValueTree::fromXml (*xml);
        EXPECT_TRUE (tree.hasType ("PLUGINSTATE"));
        EXPECT_EQ (tree.getChild (0).getType().toString(), "ParameterState");
        EXPECT_EQ (tree.getChild (1).getType().toString(), c.savedChild);
    }
}

TEST_F (SessionStateTest, AnOffThreadRestoreIsTheStateUntilItsMessageRuns)
{
    // Laid out differently from what the processor writes, so that only the
    // very bytes can match.
    const auto blob = wrapText ("<PLUGINSTATE version=\"1\" note=\"from the host\">\n"
                                "  <InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"1\" presetName=\"Hosted\"/></InternalState>\n"
                                "  <ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\"1500\"/></ParameterState>\n"
                                "</PLUGINSTATE>");
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, blob);

    // The rate is applied at once, the rest waits for the message thread.
    expectLiveState (1500.0f, false, "Default Preset");
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore);
    EXPECT_EQ (saveOnHostThread (processor), blob);
    EXPECT_EQ (save (processor), blob);

    ASSERT_TRUE (restoreApplied (counterBefore));
    expectLiveState (1500.0f, true, "Hosted");

    const auto saved = save (processor);
    EXPECT_NE (saved, blob);
    EXPECT_EQ (readBlob (saved).name, "Hosted");
    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Hosted");

    drainMessages();
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
}

// Hosts set the rate from wherever their automation or port values run; a
// rate set after a restore arrived is newer than the restore, whenever the
// message that finishes the restore runs.
TEST_F (SessionStateTest, ARateSetWhileAnOffThreadRestoreIsPendingOutlivesItsMessage)
{
    using SetRate = std::function<void (juce::AudioProcessorParameter&, float normalised)>;

    struct Case
    {
        const char* name;
        SetRate setRate;
    };

    const std::vector<Case> cases {
        { "the host's automation on the message thread",
          [] (auto& rate, float normalised) { rate.setValueNotifyingHost (normalised); } },
        { "a port value with the next block, on the audio thread (JUCE's LV2 client)",
          [] (auto& rate, float normalised) { onHostThread ([&] { rate.setValueNotifyingHost (normalised); }); } },
        { "a plain value on the audio thread, nobody told",
          [] (auto& rate, float normalised) { onHostThread ([&] { rate.setValue (normalised); }); } },
    };

    // Laid out differently from what the processor writes, so that a save
    // shows whether the blob is kept as it came.
    const auto blob = wrapText ("<PLUGINSTATE version=\"1\" note=\"from the host\">\n"
                                "  <ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\"36000\"/></ParameterState>\n"
                                "  <InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"1\" presetName=\"Carried\"/></InternalState>\n"
                                "</PLUGINSTATE>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor hosted;
        auto& rate = *hosted.rateParameter;
        const auto counterBefore = hosted.stateChangeCounter.load();

        restoreOnHostThread (hosted, blob);
        EXPECT_EQ (rate.get(), 36000.0f);
        EXPECT_EQ (saveOnHostThread (hosted), blob);

        c.setRate (static_cast<juce::AudioProcessorParameter&> (rate), rate.convertTo0to1 (700.0f));

        // Still pending, the blob is saved with the newer rate and the rest as it came.
        for (const auto& pendingSave : { saveOnHostThread (hosted), save (hosted) })
        {
            const auto saved = readBlob (pendingSave);
            ASSERT_TRUE (saved.valid);
            EXPECT_NEAR (saved.rate, 700.0f, 0.01f);
            EXPECT_TRUE (saved.dirty);
            EXPECT_EQ (saved.name, "Carried");
            const auto xml = juce::AudioProcessor::getXmlFromBinary (pendingSave.getData(), static_cast<int> (pendingSave.getSize()));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("note"), "from the host");
        }

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return hosted.stateChangeCounter.load() != counterBefore; }, 5000))
            << "the restore's message did not run";

        // The preset state comes from the blob, the rate stays the newer one.
        EXPECT_NEAR (rate.get(), 700.0f, 0.01f);
        EXPECT_TRUE (hosted.presetState.isDirty());
        EXPECT_EQ (hosted.presetState.getName(), "Carried");

        for (const auto& laterSave : { saveOnHostThread (hosted), save (hosted) })
        {
            const auto saved = readBlob (laterSave);
            EXPECT_NEAR (saved.rate, 700.0f, 0.01f);
            EXPECT_EQ (saved.name, "Carried");
        }

        drainMessages();
        EXPECT_EQ (hosted.stateChangeCounter.load(), counterBefore + 1);
        EXPECT_NEAR (rate.get(), 700.0f, 0.01f);
    }
}

TEST_F (SessionStateTest, OfTwoQuickOffThreadRestoresTheNewerWins)
{
    const auto first = stateBlob (1000.0f, false, "First");
    const auto second = stateBlob (2000.0f, true, "Second");
    const auto counterBefore = processor.stateChangeCounter.load();

    onHostThread ([&] {
        restore (processor, first);
        EXPECT_NEAR (processor.rateParameter->get(), 1000.0f, 0.01f);
        restore (processor, second);
        EXPECT_NEAR (processor.rateParameter->get(), 2000.0f, 0.01f);
    });

    EXPECT_EQ (saveOnHostThread (processor), second);

    // The first message applies the newer blob; the second finds nothing.
    drainMessages();
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (2000.0f, true, "Second");
    EXPECT_NE (saveOnHostThread (processor), second);
}

TEST_F (SessionStateTest, ARestoreOnTheMessageThreadReplacesAPendingOne)
{
    const auto pending = stateBlob (1000.0f, false, "Pending");
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, pending);
    restore (processor, stateBlob (3000.0f, true, "Direct"));

    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (3000.0f, true, "Direct");
    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Direct");

    drainMessages();
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (3000.0f, true, "Direct");
}

TEST_F (SessionStateTest, AnEmptyOffThreadRestoreDropsThePendingOne)
{
    const auto pending = stateBlob (1000.0f, true, "Pending");
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, pending);
    onHostThread ([&] { processor.setStateInformation (pending.getData(), 0); });
    onHostThread ([&] { processor.setStateInformation (nullptr, 0); });

    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Default Preset");

    drainMessages();
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore);
    // The pending rate had been applied on arrival; only the rest is dropped.
    expectLiveState (1000.0f, false, "Default Preset");
}

TEST_F (SessionStateTest, MessagesThatOutliveTheProcessorDoNothing)
{
    auto doomed = std::make_unique<PluginProcessor>();

    onHostThread ([&] {
        restore (*doomed, stateBlob (1000.0f, true, "Late"));
        doomed->cacheInternalState();
    });

    // Destroyed on a host thread, as hosts may.
    onHostThread ([&] { doomed.reset(); });
    drainMessages();

    // The live processor of this test saw none of it.
    expectLiveState (36000.0f, false, "Default Preset");
}

TEST_F (SessionStateTest, AProcessorBuiltOffTheMessageThreadCanBeSavedThereAtOnce)
{
    juce::MemoryBlock blob;

    onHostThread ([&] {
        PluginProcessor hosted;
        hosted.getStateInformation (blob);
    });

    const auto saved = readBlob (blob);
    ASSERT_TRUE (saved.valid);
    EXPECT_EQ (saved.rate, 36000.0f);
    EXPECT_EQ (saved.name, "Default Preset");
}
