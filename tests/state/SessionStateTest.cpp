/*
 * Tests how PluginProcessor saves and restores its session state when the calls come from the
 * message thread or from host threads. A restore given off the message thread sets the rate at
 * once and becomes the state that saves return. The rest of that restore waits for a posted
 * message, which applies it and raises stateChangeCounter. Saves made off the message thread work
 * from the cached internal-state XML. Each test drives calls through the StateTesting helpers,
 * checks the live state and the saved blobs, then runs the posted messages and checks again.
 */
#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/UndoableStateCommand.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

using namespace state_testing;
using testing_support::TemporaryHomeTest;

namespace
{
// Each test gets a fresh processor. Messages it posted are run in TearDown, before the fixture and
// so the processor are destroyed.
class SessionStateTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;

    // Posted messages from threads that have been joined are already queued,
    // and a message that one of them posts runs before a marker posted after it.
    static void drainMessages() { ASSERT_TRUE (runPostedMessages() && runPostedMessages()) << "the posted messages never ran"; }

    // gtest calls TearDown before the fixture's destructor, so messages aimed at processor run
    // while it still exists.
    void TearDown() override { drainMessages(); }

    // Pumps the message loop with a limit of 5000 until stateChangeCounter moves off the given
    // value. It returns false if the posted restore never applied within that limit.
    bool restoreApplied (std::int32_t counterBefore)
    {
        return testing_support::pumpUntil ([&] { return processor.stateChangeCounter.load() != counterBefore; }, 5000);
    }

    // The rate is compared to within 0.01 because the parameter stores a float. The dirty flag and
    // the name must match exactly.
    void expectLiveState (float rate, bool dirty, const juce::String& name)
    {
        EXPECT_NEAR (processor.rateParameter->get(), rate, 0.01f);
        EXPECT_EQ (processor.getPresetState().isDirty(), dirty);
        EXPECT_EQ (processor.getPresetState().getName(), name);
    }
};
} // namespace

TEST_F (SessionStateTest, ASaveOnTheMessageThreadIsTheLiveStateAndRefreshesTheCache)
{
    setRate (processor, 2500.0f);
    // Sets the preset state directly, so the save below must pick up both the dirty flag and the
    // name.
    processor.restorePresetState (PresetState (true, "Edited"));

    // readBlob decodes the saved bytes, and its valid flag is false when they can't be read as a
    // state. That is why valid is asserted before any field is used.
    const auto saved = readBlob (save (processor));
    ASSERT_TRUE (saved.valid);
    EXPECT_NEAR (saved.rate, 2500.0f, 0.01f);
    EXPECT_TRUE (saved.dirty);
    EXPECT_EQ (saved.name, "Edited");

    // The cache is JUCE's default XML text, header and all.
    const auto cached = processor.getCachedInternalStateXml();
    EXPECT_TRUE (cached.startsWith ("<?xml"));
    // JUCE's XML text output uses CR LF line ends by default, so this checks that the default
    // format was kept rather than a single-line form.
    EXPECT_TRUE (cached.contains ("\r\n"));
    EXPECT_TRUE (cached.contains ("presetName=\"Edited\""));
}

TEST_F (SessionStateTest, ASaveOffTheMessageThreadJoinsTheLiveRateWithThePresetStateOfThatInstant)
{
    // The rate and the name are both set on the message thread before the host thread saves.
    setRate (processor, 3000.0f);
    processor.namePresetState ("Renamed");

    auto saved = readBlob (saveOnHostThread (processor));
    ASSERT_TRUE (saved.valid);
    EXPECT_NEAR (saved.rate, 3000.0f, 0.01f);
    EXPECT_EQ (saved.name, "Renamed");

    // A refresh asked for off the message thread is posted there and finds
    // the cache already current.
    onHostThread ([&] { processor.cacheInternalState(); });
    // Runs the refresh posted by cacheInternalState. The save after it must still carry the same
    // rate and name, so the refresh changes nothing that was already current.
    drainMessages();
    saved = readBlob (saveOnHostThread (processor));
    EXPECT_EQ (saved.name, "Renamed");
    EXPECT_NEAR (saved.rate, 3000.0f, 0.01f);
}

// The trees are the state of one instant, as a save reads it: while a host's
// restore is pending, its preset state is the state's, before the message
// thread has taken it over.
TEST_F (SessionStateTest, TheBuiltTreesReadTheStateAsASaveDoes)
{
    // The restore's message is still queued here, so only the parts applied at once have taken
    // effect.
    restoreOnHostThread (processor, stateBlob (4200.0f, true, "Pending"));

    const auto fromSave = readBlob (save (processor));
    ASSERT_TRUE (fromSave.valid);
    EXPECT_EQ (fromSave.name, "Pending");

    // createPluginState nests ParameterState/VaZeTree (which holds rateHz) and
    // InternalState/PresetTree under a single root.
    const auto tree = processor.createPluginState();
    const auto preset = tree.getChildWithName ("InternalState").getChildWithName ("PresetTree");
    EXPECT_NEAR (static_cast<double> (tree.getChildWithName ("ParameterState").getChildWithName ("VaZeTree")["rateHz"]), 4200.0, 0.01);
    EXPECT_EQ (preset["presetName"].toString(), "Pending");
    EXPECT_TRUE (static_cast<bool> (preset["isPresetDirty"]));
    // createInternalState must yield the same PresetTree that createPluginState embeds, so the two
    // builders agree while a restore is pending.
    EXPECT_TRUE (processor.createInternalState().getChildWithName ("PresetTree").isEquivalentTo (preset));

    // What the message thread works from stays its own until it takes over.
    EXPECT_EQ (processor.getPresetState().getName(), "Default Preset");
    // Running the queued restore message hands "Pending" over to the message thread's preset
    // state.
    drainMessages();
    EXPECT_EQ (processor.getPresetState().getName(), "Pending");
}

// A host-thread save builds its InternalState from the cached text. When that text yields no tree,
// the host's block must come back unchanged.
TEST_F (SessionStateTest, ASaveOffTheMessageThreadUsesWhateverTheCacheHolds)
{
    struct Case
    {
        const char* name;
        const char* cache;
        const char* savedChild; // null: the host's block is left untouched
    };

    // In four of the cases the cache is expected to produce no tree: it is empty, it is plain
    // text, it is cut off mid-element, or it uses an entity that refers to itself. In the last
    // case the cache is a well-formed element of any type, and it is saved as it stands.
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
        // Writes the cache directly, so no earlier save or refresh can overwrite the case's text.
        processor.setCachedInternalStateXmlForTesting (c.cache);

        // Sixteen bytes of text, so a block that was never written still compares equal byte for
        // byte.
        const juce::MemoryBlock untouched ("host's own bytes", 16);
        auto blob = untouched;
        // Run off the message thread, so the save must take the cached-XML path.
        onHostThread ([&] { processor.getStateInformation (blob); });

        if (c.savedChild == nullptr)
        {
            EXPECT_EQ (blob, untouched);
            continue;
        }

        // getXmlFromBinary reads the binary XML wrapper that JUCE's copyXmlToBinary writes. It
        // returns null if the bytes are not in that form.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        ASSERT_NE (xml, nullptr);
        const auto tree = juce::ValueTree::fromXml (*xml);
        // The cached element goes in as the second child whatever its type. In the last case that
        // is "Other", while ParameterState stays first.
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
    // Taken before the restore, so a rise of exactly one later shows a single apply.
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, blob);

    // The rate is applied at once, the rest waits for the message thread.
    expectLiveState (1500.0f, false, "Default Preset");
    // The counter has not moved because the preset part waits for the posted message.
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore);
    // While the restore is pending, saves on both threads return the host's exact bytes. The extra
    // note attribute and the line breaks make any rebuilt blob differ.
    EXPECT_EQ (saveOnHostThread (processor), blob);
    EXPECT_EQ (save (processor), blob);

    // Waits for the posted message, which raises the counter as it applies the preset state.
    ASSERT_TRUE (restoreApplied (counterBefore));
    expectLiveState (1500.0f, true, "Hosted");

    const auto saved = save (processor);
    // Once applied, the save is rebuilt by the processor, so its layout no longer matches the
    // host's blob.
    EXPECT_NE (saved, blob);
    EXPECT_EQ (readBlob (saved).name, "Hosted");
    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Hosted");

    drainMessages();
    // Draining the rest raises the counter by only one in all, so the restore was applied once.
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

    // Three ways a host can set the rate after a restore: with notification on the message thread,
    // with notification on a host thread, or silently with setValue on a host thread.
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
        // A fresh instance per case, so a restore left pending by an earlier case can't reach this
        // one.
        PluginProcessor hosted;
        auto& rate = *hosted.rateParameter;
        const auto counterBefore = hosted.stateChangeCounter.load();

        restoreOnHostThread (hosted, blob);
        // The rate from the blob (36000) is in place as soon as the host-thread restore returns.
        EXPECT_EQ (rate.get(), 36000.0f);
        EXPECT_EQ (saveOnHostThread (hosted), blob);

        // The parameter takes normalised values, so 700 Hz is mapped into the 0 to 1 range first.
        c.setRate (static_cast<juce::AudioProcessorParameter&> (rate), rate.convertTo0to1 (700.0f));

        // Still pending, the blob is saved with the newer rate and the rest as it came.
        for (const auto& pendingSave : { saveOnHostThread (hosted), save (hosted) })
        {
            const auto saved = readBlob (pendingSave);
            ASSERT_TRUE (saved.valid);
            EXPECT_NEAR (saved.rate, 700.0f, 0.01f);
            EXPECT_TRUE (saved.dirty);
            EXPECT_EQ (saved.name, "Carried");
            // The note attribute survives only if the pending blob is carried and just its rate
            // replaced, rather than rebuilt from scratch.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (pendingSave.getData(), static_cast<int> (pendingSave.getSize()));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("note"), "from the host");
        }

        // The restore's message must still apply the preset part after the newer rate was set.
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return hosted.stateChangeCounter.load() != counterBefore; }, 5000))
            << "the restore's message did not run";

        // The preset state comes from the blob, the rate stays the newer one.
        EXPECT_NEAR (rate.get(), 700.0f, 0.01f);
        EXPECT_TRUE (hosted.getPresetState().isDirty());
        EXPECT_EQ (hosted.getPresetState().getName(), "Carried");

        for (const auto& laterSave : { saveOnHostThread (hosted), save (hosted) })
        {
            const auto saved = readBlob (laterSave);
            EXPECT_NEAR (saved.rate, 700.0f, 0.01f);
            EXPECT_EQ (saved.name, "Carried");
        }

        // Any later messages must not apply the restore a second time or bring back its rate.
        drainMessages();
        EXPECT_EQ (hosted.stateChangeCounter.load(), counterBefore + 1);
        EXPECT_NEAR (rate.get(), 700.0f, 0.01f);
    }
}

// Whole states (restores on either thread, preset loads, undo steps) and host
// rate changes, in every order that matters: the rate and the preset state in
// the end come from one source, the newest, and a save made in between is that
// same state. A host's rate set after a restore is newer than the restore.
TEST_F (SessionStateTest, TheNewestSourceGivesTheRateAndThePresetStateTogether)
{
    // Bundles one processor with an undo manager and the steps an ordering can take. Every
    // ordering thus starts from a default instance.
    struct World
    {
        PluginProcessor processor;
        // juce::UndoManager's arguments are the units to keep and the minimum number of
        // transactions to keep.
        juce::UndoManager undoManager { 30000, 30 };
        // Filled by saveInBetween. It holds a host-thread save taken before the test runs the
        // posted messages.
        juce::MemoryBlock savedBetween;

        void restoreOffThread (float rate, const char* name) { restoreOnHostThread (processor, stateBlob (rate, false, name)); }
        void restoreOffThread (const std::string& xml) { restoreOnHostThread (processor, wrapText (xml)); }
        void restoreOnMessageThread (float rate, const char* name) { restore (processor, stateBlob (rate, false, name)); }
        // Applies a whole state tree on the message thread, the way a preset load does.
        void loadPreset (float rate, const char* name) { processor.applyState (tree (rate, name)); }
        void hostRate (float rate) { setRate (processor, rate); }
        void hostRateOnHostThread (float rate) { onHostThread ([&] { setRate (processor, rate); }); }

        // What the main screen does when a drag on the knob ends.
        void gesture (float fromHz, float toHz)
        {
            setRate (processor, toHz);
            undoManager.beginNewTransaction ("Rate Change");
            // release hands the action over to perform, which takes ownership of it and runs it as
            // one undoable step.
            undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, fromHz, toHz).release());
        }

        // Runs the given step once, right after the next restore on the
        // message thread has read its blob, or the next restore message is
        // about to apply, and before either applies.
        void whileTheNextRestoreIsRead (std::function<void (World&)> step)
        {
            // The hook fires at every state point, so the step must filter for the points it wants
            // and remove itself.
            processor.onStatePointForTesting = [this, step = std::move (step)] (PluginProcessor::StatePoint point) mutable
            {
                // Other points leave the hook installed, so it waits for the first restoreRead or
                // deferredApply.
                if (point != PluginProcessor::StatePoint::restoreRead && point != PluginProcessor::StatePoint::deferredApply)
                    return;

                // Clearing the hook destroys this closure: take what it holds first.
                auto& world = *this;
                auto once = std::move (step);
                world.processor.onStatePointForTesting = nullptr;
                // The hook is already cleared, so restores made inside the step can't fire it
                // again.
                once (world);
            };
        }

        void saveInBetween()
        {
            // The name from a message-thread save must agree with the host-thread one. Both
            // threads must therefore report the same state at that moment.
            savedBetween = saveOnHostThread (processor);
            EXPECT_EQ (readBlob (save (processor)).name, readBlob (savedBetween).name) << "saved on the message thread";
        }

        // Builds the tree from stateXml with the dirty flag false, so preset loads come in clean.
        static juce::ValueTree tree (float rate, const char* name)
        {
            return juce::ValueTree::fromXml (stateXml (rate, false, name));
        }
    };

    // savedRate and savedName are what the in-between save must hold. rate, dirty and presetName
    // are the live state once every message has run.
    struct Ordering
    {
        const char* name;
        std::function<void (World&)> steps;
        float savedRate;
        const char* savedName;
        float rate;
        bool dirty;
        const char* presetName;
    };

    // VaZeTree has no rateHz attribute, so a restore of this blob must leave the rate as it was.
    const std::string blobWithoutRate = "<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"><VaZeTree version=\"1\"/></ParameterState>"
                                        "<InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"0\" presetName=\"No Rate\"/></InternalState></PLUGINSTATE>";
    // rateHz is "nan", so the restored rate is not a usable number.
    const std::string blobWithNaNRate = "<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\"nan\"/></ParameterState>"
                                        "<InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"0\" presetName=\"NaN Rate\"/></InternalState></PLUGINSTATE>";

    const std::vector<Ordering> orderings {
        { "a preset loaded while an off-thread restore is pending",
          [] (World& w) { w.restoreOffThread (1000.0f, "Carried"); w.loadPreset (5000.0f, "P"); w.saveInBetween(); },
          5000.0f, "P", 5000.0f, false, "P" },
        { "an off-thread restore after a preset load",
          [] (World& w) { w.loadPreset (5000.0f, "P"); w.restoreOffThread (1000.0f, "Carried"); w.saveInBetween(); },
          1000.0f, "Carried", 1000.0f, false, "Carried" },
        { "a restore on the message thread while an off-thread one is pending",
          [] (World& w) { w.restoreOffThread (1000.0f, "Pending"); w.restoreOnMessageThread (3000.0f, "Direct"); w.saveInBetween(); },
          3000.0f, "Direct", 3000.0f, false, "Direct" },
        { "a host thread's restore while a message-thread restore is read",
          [] (World& w)
          {
              // The step runs after M (2000) has been read but before it applies. The in-between
              // save sees B at 9000, yet the live state once the messages have run is M at 2000.
              w.whileTheNextRestoreIsRead ([] (World& inner) { inner.restoreOffThread (9000.0f, "B"); inner.saveInBetween(); });
              w.restoreOnMessageThread (2000.0f, "M");
          },
          9000.0f, "B", 2000.0f, false, "M" },
        { "a host thread's restore without a preset tree while a message-thread restore is read, an older one pending",
          [] (World& w)
          {
              w.restoreOffThread (1000.0f, "Older");
              w.whileTheNextRestoreIsRead ([] (World& inner)
              {
                  // This blob has an InternalState but no PresetTree. The in-between save must
                  // therefore pair its 9000 with the pending "Older" preset state.
                  inner.restoreOffThread ("<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\"9000\"/>"
                                          "</ParameterState><InternalState version=\"1\"/></PLUGINSTATE>");
                  inner.saveInBetween();
              });
              w.restoreOnMessageThread (2000.0f, "M");
          },
          9000.0f, "Older", 2000.0f, false, "M" },
        { "a host thread's restore while the message of an older one is about to apply it",
          [] (World& w)
          {
              w.restoreOffThread (1000.0f, "First");
              w.whileTheNextRestoreIsRead ([] (World& inner) { inner.restoreOffThread (2000.0f, "Second"); inner.saveInBetween(); });
          },
          2000.0f, "Second", 2000.0f, false, "Second" },
        { "the host's rate on the message thread after an off-thread restore",
          [] (World& w) { w.restoreOffThread (1000.0f, "Carried"); w.hostRate (700.0f); w.saveInBetween(); },
          700.0f, "Carried", 700.0f, false, "Carried" },
        { "the host's rate on a host thread after an off-thread restore",
          [] (World& w) { w.restoreOffThread (1000.0f, "Carried"); w.hostRateOnHostThread (700.0f); w.saveInBetween(); },
          700.0f, "Carried", 700.0f, false, "Carried" },
        { "the host's rate on a host thread while the restore's message is about to apply it",
          [] (World& w)
          {
              w.restoreOffThread (1000.0f, "Carried");
              w.whileTheNextRestoreIsRead ([] (World& inner) { inner.hostRateOnHostThread (700.0f); inner.saveInBetween(); });
          },
          700.0f, "Carried", 700.0f, false, "Carried" },
        { "the host's rate after an off-thread restore of a blob without a rate",
          [=] (World& w) { w.restoreOffThread (blobWithoutRate); w.hostRate (700.0f); w.saveInBetween(); },
          700.0f, "No Rate", 700.0f, false, "No Rate" },
        { "the host's rate after an off-thread restore of a blob whose rate is not a number",
          [=] (World& w) { w.restoreOffThread (blobWithNaNRate); w.hostRateOnHostThread (700.0f); w.saveInBetween(); },
          700.0f, "NaN Rate", 700.0f, false, "NaN Rate" },
        { "the host's rate after an off-thread restore of a blob with text between its elements",
          [] (World& w)
          {
              w.restoreOffThread ("<PLUGINSTATE version=\"1\">a<ParameterState version=\"1\">b<VaZeTree version=\"1\" rateHz=\"1000\"/>c</ParameterState>"
                                  "d<InternalState version=\"1\"><PresetTree version=\"1\" isPresetDirty=\"0\" presetName=\"Text\"/></InternalState>e</PLUGINSTATE>");
              w.hostRateOnHostThread (700.0f);
              w.saveInBetween();
          },
          700.0f, "Text", 700.0f, false, "Text" },
        { "a blob without a rate, the rate left alone",
          [=] (World& w) { w.hostRate (5000.0f); w.restoreOffThread (blobWithoutRate); w.saveInBetween(); },
          5000.0f, "No Rate", 5000.0f, false, "No Rate" },
        { "a preset saved while an off-thread restore is pending",
          [] (World& w)
          {
              w.restoreOffThread (1000.0f, "Carried");
              // saveUserPreset returns an empty string when it succeeds. The saved preset takes
              // the pending restore's 1000, and its name becomes "Saved".
              EXPECT_EQ (PresetManager().saveUserPreset (w.processor, w.undoManager, "Saved"), juce::String());
              w.saveInBetween();
          },
          1000.0f, "Saved", 1000.0f, false, "Saved" },
        { "an undo while an off-thread restore is pending",
          [] (World& w) { w.gesture (36000.0f, 8000.0f); w.restoreOffThread (1000.0f, "Carried"); w.undoManager.undo(); w.saveInBetween(); },
          36000.0f, "Default Preset", 36000.0f, false, "Default Preset" },
        { "a redo while an off-thread restore is pending",
          [] (World& w)
          {
              // The gesture goes from 36000 to 8000. Undo brings back 36000, and redo after the
              // restore sets 8000 again with the preset dirty, overriding the restore's "Carried".
              w.gesture (36000.0f, 8000.0f);
              w.undoManager.undo();
              w.restoreOffThread (1000.0f, "Carried");
              w.undoManager.redo();
              w.saveInBetween();
          },
          8000.0f, "Default Preset", 8000.0f, true, "Default Preset" },
        { "a knob gesture while an off-thread restore is pending starts from the restore",
          [] (World& w) { w.restoreOffThread (1000.0f, "Carried"); w.gesture (1000.0f, 3000.0f); w.saveInBetween(); },
          3000.0f, "Carried", 3000.0f, true, "Carried" },
    };

    for (const auto& ordering : orderings)
    {
        SCOPED_TRACE (ordering.name);
        // A fresh World for each ordering, so hooks, pending restores and undo history never leak
        // between cases.
        World world;
        ordering.steps (world);
        // Twice: a restore given while a message runs posts a message of its own.
        ASSERT_TRUE (runPostedMessages() && runPostedMessages()) << "the posted state messages never ran";

        EXPECT_NEAR (world.processor.rateParameter->get(), ordering.rate, 0.01f);
        EXPECT_EQ (world.processor.getPresetState().isDirty(), ordering.dirty);
        EXPECT_EQ (world.processor.getPresetState().getName(), juce::String (ordering.presetName));

        const auto between = readBlob (world.savedBetween);
        EXPECT_NEAR (between.rate, ordering.savedRate, 0.01f) << "saved in between";
        EXPECT_EQ (between.name, juce::String (ordering.savedName)) << "saved in between";

        // A fresh instance restored from that save runs in the same state.
        PluginProcessor next;
        restore (next, world.savedBetween);
        EXPECT_NEAR (next.rateParameter->get(), ordering.savedRate, 0.01f) << "restored from the save in between";
        EXPECT_EQ (next.getPresetState().getName(), juce::String (ordering.savedName)) << "restored from the save in between";

        // The final save must match the live state, not the in-between one.
        const auto after = readBlob (save (world.processor));
        EXPECT_NEAR (after.rate, ordering.rate, 0.01f) << "saved at the end";
        EXPECT_EQ (after.name, juce::String (ordering.presetName)) << "saved at the end";
    }
}

TEST_F (SessionStateTest, OfTwoQuickOffThreadRestoresTheNewerWins)
{
    const auto first = stateBlob (1000.0f, false, "First");
    const auto second = stateBlob (2000.0f, true, "Second");
    const auto counterBefore = processor.stateChangeCounter.load();

    // Both restores happen in one host-thread call, and each sets its rate before returning.
    onHostThread ([&] {
        restore (processor, first);
        EXPECT_NEAR (processor.rateParameter->get(), 1000.0f, 0.01f);
        restore (processor, second);
        EXPECT_NEAR (processor.rateParameter->get(), 2000.0f, 0.01f);
    });

    // While pending, the save returns the second blob's exact bytes.
    EXPECT_EQ (saveOnHostThread (processor), second);

    // The first message applies the newer blob; the second finds nothing.
    drainMessages();
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (2000.0f, true, "Second");
    // After the apply, the save is rebuilt by the processor, so it no longer equals the host's
    // bytes.
    EXPECT_NE (saveOnHostThread (processor), second);
}

TEST_F (SessionStateTest, ARestoreOnTheMessageThreadReplacesAPendingOne)
{
    const auto pending = stateBlob (1000.0f, false, "Pending");
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, pending);
    // This restore is on the message thread, so it applies at once and raises the counter straight
    // away.
    restore (processor, stateBlob (3000.0f, true, "Direct"));

    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (3000.0f, true, "Direct");
    EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Direct");

    drainMessages();
    // The posted message of the earlier restore finds nothing to apply, so the counter stays one
    // above its start.
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (3000.0f, true, "Direct");
}

// A blob that restores nothing is no newer state: it neither replaces nor
// cancels the restore before it, on either thread.
TEST_F (SessionStateTest, ARestoreOfNothingLeavesAPendingRestoreStanding)
{
    const auto pending = stateBlob (1000.0f, true, "Pending");
    const auto notAState = wrapText ("<PLUGINSTATE version=\"1\"/>");
    const auto counterBefore = processor.stateChangeCounter.load();

    restoreOnHostThread (processor, pending);
    // Zero bytes with a non-null pointer, then a null pointer, then a root with no children: none
    // of these may replace or cancel the pending restore.
    onHostThread ([&] { processor.setStateInformation (pending.getData(), 0); });
    onHostThread ([&] { processor.setStateInformation (nullptr, 0); });
    restoreOnHostThread (processor, notAState);
    restore (processor, notAState);
    processor.setStateInformation (nullptr, 0);

    EXPECT_EQ (saveOnHostThread (processor), pending);

    // One run is enough here, because no restore is given while a message runs.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    expectLiveState (1000.0f, true, "Pending");
}

TEST_F (SessionStateTest, MessagesThatOutliveTheProcessorDoNothing)
{
    // The processor is held by a unique_ptr so a host thread can destroy it while its messages are
    // still queued.
    auto doomed = std::make_unique<PluginProcessor>();

    onHostThread ([&] {
        restore (*doomed, stateBlob (1000.0f, true, "Late"));
        // A refresh asked for off the message thread is posted, which adds a second message aimed
        // at this instance.
        doomed->cacheInternalState();
    });

    // Destroyed on a host thread, as hosts may.
    onHostThread ([&] { doomed.reset(); });
    // Runs the restore and refresh messages only after their processor is gone.
    drainMessages();

    // The live processor of this test saw none of it.
    expectLiveState (36000.0f, false, "Default Preset");
}

// The processor is built and saved on a host thread, with no message run in between.
TEST_F (SessionStateTest, AProcessorBuiltOffTheMessageThreadCanBeSavedThereAtOnce)
{
    juce::MemoryBlock blob;

    onHostThread ([&] {
        PluginProcessor hosted;
        hosted.getStateInformation (blob);
    });

    const auto saved = readBlob (blob);
    ASSERT_TRUE (saved.valid);
    // The fresh instance's rate is exactly 36000, and its preset is named "Default Preset".
    EXPECT_EQ (saved.rate, 36000.0f);
    EXPECT_EQ (saved.name, "Default Preset");
}
