/*
 * Feeds the processor malformed or hostile state blobs and checks that each one is refused and
 * changes nothing, whether it arrives on the message thread or on a host thread. The bad blobs are
 * built from random bytes, from cuts and bit flips of a good blob, from wrong length fields, from
 * foreign or oversized trees, from deep nesting, and from document type declarations with
 * recursive entities. For each one the test sets a known state: rate 5000, and a dirty preset
 * named "Kept" that is cached as internal state. It then restores the bad blob, saves at once,
 * runs the posted messages and checks every observable. Finally it restores the good blob to show
 * the processor still accepts a valid state afterwards.
 */
#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "core/StateBlob.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace state_testing;
using testing_support::TemporaryHomeTest;

namespace
{
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock blob (size);
    random.fillBitsRandomly (blob.getData(), blob.getSize());
    return blob;
}

// Taken by value, so cutting the copy leaves goodBlob()'s shared static untouched.
juce::MemoryBlock truncated (juce::MemoryBlock blob, size_t size)
{
    blob.setSize (size);
    return blob;
}

juce::MemoryBlock withRandomTail (juce::MemoryBlock head, size_t tailSize)
{
    // The fixed seed makes the tail the same on every run, so a failure can be reproduced.
    head.append (randomBytes (tailSize, 7).getData(), tailSize);
    return head;
}

std::string manySiblings (int count)
{
    std::string text = "<Other>";

    for (int i = 0; i < count; ++i)
        text += "<Child index=\"" + std::to_string (i) + "\" padding=\"....................\"/>";

    return text + "</Other>";
}

std::string deeplyNested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

// Made on first use: a stream made during static initialisation would reach
// JUCE's stream registry before that global is constructed.
const juce::MemoryBlock& goodBlob()
{
    static const auto blob = stateBlob (1234.0f, false, "Good");
    return blob;
}

// A plain string, unlike a stream, can be built at static initialisation, so a namespace-scope
// value is enough here.
const auto goodText = stateXml (1234.0f, false, "Good");

struct BadBlob
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
};

// Each entry builds its blob only when called, so the huge and deeply nested ones are made one at
// a time inside the loop. The cuts at 6 and 8 bytes fall inside and at the end of the header, as
// the row names describe it.
const std::vector<BadBlob> badBlobs {
    { "random bytes", [] { return randomBytes (1000, 1); } },
    { "random bytes behind a valid header", [] { return withRandomTail (truncated (goodBlob(), 8), 1000); } },
    { "text that is not XML", [] { return wrapText ("not a state"); } },
    { "cut inside the header", [] { return truncated (goodBlob(), 6); } },
    { "only the header", [] { return truncated (goodBlob(), 8); } },
    { "cut in half", [] { return truncated (goodBlob(), goodBlob().getSize() / 2); } },
    { "cut before the last tag ends", [] { return truncated (goodBlob(), goodBlob().getSize() - 2); } },
    { "length shorter than the text", [] { return wrapText (goodText, 40); } },
    { "length zero", [] { return wrapText (goodText, 0); } },
    { "length negative", [] { return wrapText (goodText, -2); } },
    { "another magic number", [] { auto b = goodBlob(); static_cast<char*> (b.getData())[0] ^= 1; return b; } },
    { "invalid UTF-8 in the name", [] { return stateBlob (1234.0f, false, "Go\xff\xfe" "od"); } },
    { "another tree", [] { return wrapText ("<Other version=\"1\"><Thing/></Other>"); } },
    { "an empty state", [] { return wrapText ("<PLUGINSTATE version=\"1\"/>"); } },
    { "internal state alone", [] { return wrapText (R"(<PLUGINSTATE version="1"><InternalState version="1"><PresetTree version="1" isPresetDirty="0" presetName="Good"/></InternalState></PLUGINSTATE>)"); } },
    { "huge random bytes", [] { return randomBytes (4 * 1024 * 1024, 2); } },
    { "huge tree of another kind", [] { return wrapText (manySiblings (40000)); } },
    { "nested a million deep", [] { return wrapText (deeplyNested (1000000)); } },
    { "a recursive entity in the text",
      [] { return wrapText (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PLUGINSTATE version="1">&e;</PLUGINSTATE>)"); } },
    { "a recursive entity in an attribute",
      [] { return wrapText (R"(<!DOCTYPE x [<!ENTITY e "X&e;">]><PLUGINSTATE version="&e;"/>)"); } },
    { "a good state behind a document type declaration",
      [] { return wrapText ("<!DOCTYPE PLUGINSTATE>" + goodText); } },
    { "an entity that expands into elements",
      [] { return wrapText (R"(<!DOCTYPE x [<!ENTITY e "<a>&e;</a>">]><PLUGINSTATE version="1">&e;</PLUGINSTATE>)"); } },
    { "nested 34000 deep", [] { return wrapText (deeplyNested (34000)); } },
    { "a good state padded past the largest state read",
      [] { return wrapText ("<PLUGINSTATE pad=\"" + std::string (maximumStateTextBytes, 'x') + "\"" + goodText.substr (std::string ("<PLUGINSTATE").size())); } },
    { "a state with a deeply nested extra child",
      [] { return wrapText (goodText.substr (0, goodText.size() - 14) + deeplyNested (100000) + "</PLUGINSTATE>"); } },
};

class BadBlobTest : public TemporaryHomeTest, public ::testing::WithParamInterface<bool>
{
protected:
    PluginProcessor processor;

    bool offMessageThread() const { return GetParam(); }

    // Restores the blob the way the parameter picks, then runs the messages it posted so the state
    // is applied before the caller checks it.
    void give (const juce::MemoryBlock& blob)
    {
        if (offMessageThread())
            restoreOnHostThread (processor, blob);
        else
            restore (processor, blob);

        ASSERT_TRUE (runPostedMessages());
    }
};
} // namespace

TEST_P (BadBlobTest, ABadBlobChangesNothingAndAGoodOneStillApplies)
{
    for (const auto& bad : badBlobs)
    {
        SCOPED_TRACE (bad.name);
        setRate (processor, 5000.0f);
        // Marking the preset dirty and caching it gives a state that a wrongly applied blob would
        // visibly replace, for example with a clean preset or another name.
        processor.restorePresetState (PresetState (true, "Kept"));
        processor.cacheInternalState();
        // The counter must not move for a refused blob, and must move by exactly one for the good
        // blob at the end.
        const auto counterBefore = processor.stateChangeCounter.load();

        const auto blob = bad.make();

        // Refused on the thread that gives it: nothing is kept for later, so a
        // save made at once is the state as it was, not the bad bytes.
        if (offMessageThread())
            restoreOnHostThread (processor, blob);
        else
            restore (processor, blob);

        // The save comes before the posted messages run, so it shows that the refusal happened
        // during the restore call itself and nothing was queued.
        const auto savedAtOnce = readBlob (saveOnHostThread (processor));
        EXPECT_TRUE (savedAtOnce.valid);
        EXPECT_NEAR (savedAtOnce.rate, 5000.0f, 0.01f);
        EXPECT_EQ (savedAtOnce.name, "Kept");
        ASSERT_TRUE (runPostedMessages());

        EXPECT_NEAR (processor.rateParameter->get(), 5000.0f, 0.01f);
        EXPECT_TRUE (processor.getPresetState().isDirty());
        EXPECT_EQ (processor.getPresetState().getName(), "Kept");
        EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore);
        EXPECT_EQ (readBlob (saveOnHostThread (processor)).name, "Kept");

        give (goodBlob());
        EXPECT_NEAR (processor.rateParameter->get(), 1234.0f, 0.01f);
        EXPECT_EQ (processor.getPresetState().getName(), "Good");
        // Exactly one change is counted for an applied state, even after a run of refused blobs.
        EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    }
}

// The lambda names each instance after its thread, so a failure report says which path failed.
INSTANTIATE_TEST_SUITE_P (OnEitherThread, BadBlobTest, ::testing::Values (false, true),
                          [] (const auto& param) { return param.param ? "OffTheMessageThread" : "OnTheMessageThread"; });
