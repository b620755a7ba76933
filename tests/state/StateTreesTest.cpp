/*
 * Checks how the processor applies, builds and carries its state tree. HostProbe listens to the
 * processor and counts parameter callbacks and display updates. The fixture sets a known rate and
 * a dirty preset named "Before", caches the internal state, and only then attaches the probe. A
 * table of XML cases goes through applyState, and each case checks the rate, the preset, the
 * change counter, what the host heard and the cached internal XML. Further tests pin the exact
 * saved layout and the property types, and round-trip a state through text into a second
 * processor.
 */
#include "core/PluginProcessor.h"
#include "core/StateTrees.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
// Counts what the host hears from the processor.
struct HostProbe : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++displayUpdates;

        // Only updates that report changed parameter info and non-parameter state, with no program
        // or latency change, count here; the test requires every display update to be of this
        // kind.
        if (details.parameterInfoChanged && details.nonParameterStateChanged
            && ! details.programChanged && ! details.latencyChanged)
            ++stateChangedUpdates;
    }

    int parameterChanges = 0;
    int displayUpdates = 0;
    int stateChangedUpdates = 0;
};

// It lies inside the 700 to 36000 range that the cases clamp to, so a kept rate can be told apart
// from a clamped one.
constexpr float rateBefore = 12000.0f;

class StateTreesTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;
    HostProbe host;

    // The rate and preset are set and cached before the probe is added, so the setup's own
    // notifications are not counted on the first pass.
    void SetUp() override
    {
        setRate (rateBefore);
        processor.restorePresetState (PresetState (true, "Before"));
        // The cached internal XML now matches "Before", so a case that applies no preset must
        // leave it showing "Before".
        processor.cacheInternalState();
        processor.addListener (&host);
    }

    void TearDown() override { processor.removeListener (&host); }

    void setRate (float rate)
    {
        auto* parameter = processor.rateParameter;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rate));
    }
};

std::string parameters (const std::string& vaZeAttributes)
{
    return "<ParameterState version=\"1\"><VaZeTree " + vaZeAttributes + "/></ParameterState>";
}

std::string internal (const std::string& presetAttributes)
{
    return "<InternalState version=\"1\"><PresetTree " + presetAttributes + "/></InternalState>";
}

std::string tree (const std::string& children, const std::string& root = "PLUGINSTATE")
{
    return "<" + root + " version=\"1\">" + children + "</" + root + ">";
}

// 5000 lies inside the range; the preset is clean and named "Bass".
const std::string goodRate = parameters (R"(version="1" rateHz="5000")");
const std::string goodPreset = internal (R"(version="1" isPresetDirty="0" presetName="Bass")");

struct ApplyCase
{
    const char* name;
    std::string xml; // empty: an invalid tree
    float rateAfter;
    bool dirtyAfter;
    const char* nameAfter;
    bool applied; // counter moved and host told that the state changed
    // Parameter callbacks the probe should see: 1 when a rate is written, 0 when the rate is left
    // as it was.
    int rateNotifications;
};

// The cases show the rules. A rate is clamped to 700..36000. A non-finite, overflowing or missing
// rate, or a tree without a version, leaves the rate alone and untold, while an equal rate is
// still told. Nothing applies unless both children exist. The root type, child order and extras
// are ignored. A preset tree missing its version gives a clean "Unnamed Preset", a missing name
// keeps the flag, a missing flag reads as clean, and a missing preset tree keeps "Before".
const std::vector<ApplyCase> applyCases {
    { "whole state", tree (goodRate + goodPreset), 5000.0f, false, "Bass", true, 1 },
    { "rate below the range", tree (parameters (R"(version="1" rateHz="500")") + goodPreset), 700.0f, false, "Bass", true, 1 },
    { "rate above the range", tree (parameters (R"(version="1" rateHz="50000")") + goodPreset), 36000.0f, false, "Bass", true, 1 },
    { "rate NaN", tree (parameters (R"(version="1" rateHz="nan")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate infinite", tree (parameters (R"(version="1" rateHz="inf")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate minus infinite", tree (parameters (R"(version="1" rateHz="-inf")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate beyond a float", tree (parameters (R"(version="1" rateHz="1e300")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate missing", tree (parameters (R"(version="1")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate without version", tree (parameters (R"(rateHz="5000")") + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "rate equal to the current one still told", tree (parameters (R"(version="1" rateHz="12000")") + goodPreset), rateBefore, false, "Bass", true, 1 },
    { "parameters without a rate tree", tree (R"(<ParameterState version="1"/>)" + goodPreset), rateBefore, false, "Bass", true, 0 },
    { "parameters only", tree (goodRate), rateBefore, true, "Before", false, 0 },
    { "internal state only", tree (goodPreset), rateBefore, true, "Before", false, 0 },
    { "no children", tree (""), rateBefore, true, "Before", false, 0 },
    { "invalid tree", "", rateBefore, true, "Before", false, 0 },
    { "any root type", tree (goodRate + goodPreset, "SomethingElse"), 5000.0f, false, "Bass", true, 1 },
    { "reversed children, extra property and child",
      R"(<PLUGINSTATE version="1" pluginVersion="9.9.9"><Extra/>)" + goodPreset + goodRate + "</PLUGINSTATE>",
      5000.0f, false, "Bass", true, 1 },
    { "preset without version", tree (goodRate + internal (R"(isPresetDirty="1" presetName="Bass")")), 5000.0f, false, "Unnamed Preset", true, 1 },
    { "preset without name", tree (goodRate + internal (R"(version="1" isPresetDirty="1")")), 5000.0f, true, "Unnamed Preset", true, 1 },
    { "preset without flag", tree (goodRate + internal (R"(version="1" presetName="Bass")")), 5000.0f, false, "Unnamed Preset", true, 1 },
    { "internal state without preset", tree (goodRate + R"(<InternalState version="1"/>)"), 5000.0f, true, "Before", true, 1 },
};

// Reads the preset from cached text with the same readPresetTree used for real trees, so the check
// sees what an off-thread save would write.
PresetState presetIn (const juce::String& internalStateXml)
{
    const auto internalState = juce::ValueTree::fromXml (internalStateXml);
    return readPresetTree (internalState.getChildWithName (stateIds::presetTree));
}
} // namespace

TEST_F (StateTreesTest, ApplyingATreeFollowsItsRules)
{
    for (const auto& c : applyCases)
    {
        SCOPED_TRACE (c.name);
        // SetUp reruns for each case to restore 12000 Hz and a dirty "Before"; on later passes its
        // setRate reaches the already attached probe, so the probe is then reset to zero.
        SetUp();
        host = {};
        // Read before applying, so the difference is exactly 1 for an applied case and 0
        // otherwise.
        const auto counterBefore = processor.stateChangeCounter.load();

        const auto state = c.xml.empty() ? juce::ValueTree() : juce::ValueTree::fromXml (c.xml);
        // Guards the table: every non-empty XML must parse, and the empty one yields a default,
        // invalid tree.
        ASSERT_EQ (state.isValid(), ! c.xml.empty());
        processor.applyState (state);

        // The parameter keeps a normalised value, so a rate comes back within rounding.
        EXPECT_NEAR (processor.rateParameter->get(), c.rateAfter, 0.01f);
        EXPECT_EQ (processor.getPresetState().isDirty(), c.dirtyAfter);
        EXPECT_EQ (processor.getPresetState().getName(), c.nameAfter);
        EXPECT_EQ (processor.stateChangeCounter.load() - counterBefore, c.applied ? 1 : 0);
        EXPECT_EQ (host.displayUpdates, c.applied ? 1 : 0);
        EXPECT_EQ (host.stateChangedUpdates, host.displayUpdates);
        EXPECT_EQ (host.parameterChanges, c.rateNotifications);

        // The text that off-thread saves use follows the applied preset.
        const auto cached = presetIn (processor.getCachedInternalStateXml());
        EXPECT_EQ (cached.isDirty(), c.dirtyAfter);
        EXPECT_EQ (cached.getName(), c.nameAfter);
    }
}

TEST_F (StateTreesTest, TheBuiltTreeHasTheSavedLayout)
{
    // 700 is the bottom of the range and is stored as a double, which prints as "700.0".
    setRate (700.0f);
    // The ampersand and quotes check that the name is escaped in the XML text.
    processor.restorePresetState (PresetState (true, "Tape & \"Dust\""));

    const auto state = processor.createPluginState();
    const auto text = state.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    EXPECT_EQ (text,
               "<PLUGINSTATE version=\"1\">"
               "<ParameterState version=\"1\"><VaZeTree version=\"1\" rateHz=\"700.0\"/></ParameterState>"
               "<InternalState version=\"1\">"
               "<PresetTree version=\"1\" isPresetDirty=\"1\" presetName=\"Tape &amp; &quot;Dust&quot;\"/>"
               "</InternalState>"
               "</PLUGINSTATE>");

    const auto vaZe = state.getChildWithName (stateIds::parameterState).getChildWithName (stateIds::vaZeTree);
    // The properties must keep their int, double, bool and string kinds rather than all turning
    // into strings.
    EXPECT_TRUE (vaZe[stateIds::version].isInt());
    EXPECT_TRUE (vaZe[stateIds::rateHz].isDouble());
    const auto preset = state.getChildWithName (stateIds::internalState).getChildWithName (stateIds::presetTree);
    EXPECT_TRUE (preset[stateIds::isPresetDirty].isBool());
    EXPECT_TRUE (preset[stateIds::presetName].isString());

    // A tree built without a parameter holds 36000, the top of the range.
    EXPECT_EQ (static_cast<double> (createVaZeTree (nullptr)[stateIds::rateHz]), 36000.0);
}

TEST_F (StateTreesTest, AStateCarriesOverToAnotherProcessor)
{
    setRate (777.0f);
    // A name with a non-ASCII character, given as UTF-8 bytes, checks that text encoding survives
    // the round trip.
    const juce::String name (juce::CharPointer_UTF8 ("\xc3\x9c" "bergang"));
    processor.restorePresetState (PresetState (false, name));

    // Through text, as the host blob and preset files carry it.
    const auto text = processor.createPluginState().toXmlString();

    PluginProcessor other;
    other.applyState (juce::ValueTree::fromXml (text));

    EXPECT_NEAR (other.rateParameter->get(), 777.0f, 0.01f);
    const auto preset = other.getPresetState();
    EXPECT_FALSE (preset.isDirty());
    EXPECT_EQ (preset.getName(), name);
    // The tree rebuilt by the second processor must be equivalent to the first, so nothing is lost
    // or added on the way.
    EXPECT_TRUE (other.createPluginState().isEquivalentTo (processor.createPluginState()));
}
