/*
 * Checks the processor's single rate parameter: what it reports to the host, and its text
 * conversions in both directions. The conversions are tested through the static functions
 * rateValueToText and rateTextToValue, and through the host-facing AudioProcessorParameter
 * interface. That interface works on normalised 0..1 values and limits parsed text to the
 * 700..36000 Hz range.
 */
#include "core/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <vector>

using testing_support::TemporaryHomeTest;

namespace
{
class RateParameterTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;
    juce::AudioParameterFloat& rate = *processor.rateParameter;
    // The same object as rate, reached through the base class, so getText, getValueForText and
    // getDefaultValue run as a host calls them, on normalised values.
    juce::AudioProcessorParameter& hostView = rate;
};
} // namespace

TEST_F (RateParameterTest, DescribesItselfToTheHost)
{
    EXPECT_EQ (rate.getParameterID(), "VaZe_rateHz");
    EXPECT_EQ (rate.getVersionHint(), 1);
    EXPECT_EQ (rate.getName (100), "Rate");
    EXPECT_EQ (rate.getLabel(), "Hz");
    EXPECT_EQ (rate.range.start, 700.0f);
    EXPECT_EQ (rate.range.end, 36000.0f);
    EXPECT_EQ (rate.range.interval, 0.0f);
    EXPECT_NEAR (rate.range.skew, 0.30730736f, 1.0e-6f);
    EXPECT_FALSE (rate.range.symmetricSkew);
    EXPECT_EQ (rate.get(), 36000.0f);
    // Normalised 1.0 is the range end, 36000 Hz, matching get() above; with this skew 4400 Hz sits
    // at 0.5.
    EXPECT_EQ (hostView.getDefaultValue(), 1.0f);
    EXPECT_NEAR (rate.convertTo0to1 (4400.0f), 0.5f, 1.0e-6f);
    EXPECT_TRUE (rate.isAutomatable());
    EXPECT_FALSE (rate.isMetaParameter());
    EXPECT_FALSE (rate.isOrientationInverted());
    EXPECT_EQ (rate.getCategory(), juce::AudioProcessorParameter::genericParameter);
    ASSERT_EQ (processor.getParameters().size(), 1);
    EXPECT_EQ (processor.getParameters()[0], &rate);
}

TEST_F (RateParameterTest, ValueToText)
{
    // "Bypass" starts half a hertz below the top: 35999.5 gives it, 35999.49 does not. From 1000
    // Hz up, values show in kHz with one decimal; below that, in whole hertz cut toward zero, so
    // 999.99 gives "999 Hz".
    const std::vector<std::pair<float, const char*>> cases {
        { 36000.0f, "Bypass" },
        { 35999.5f, "Bypass" },
        { 35999.49f, "36.0 kHz" },
        { 35999.0f, "36.0 kHz" },
        { 4400.0f, "4.4 kHz" },
        { 12345.0f, "12.3 kHz" },
        { 1000.0f, "1.0 kHz" },
        { 999.99f, "999 Hz" },
        { 999.9f, "999 Hz" },
        { 700.0f, "700 Hz" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (hostView.getText (rate.convertTo0to1 (value), 0), juce::String (text)) << value;

    // The callable itself takes any float, also those no range gives.
    const std::vector<std::pair<float, const char*>> anyFloat {
        { -3.5f, "-3 Hz" },
        { -0.5f, "0 Hz" },
        { std::numeric_limits<float>::quiet_NaN(), "NaN Hz" },
        { -std::numeric_limits<float>::quiet_NaN(), "NaN Hz" },
        { std::numeric_limits<float>::infinity(), "Bypass" },
        { -std::numeric_limits<float>::infinity(), "-inf Hz" },
        { 1.0e30f, "Bypass" },
        { -9.0e18f, "-9000000202358128640 Hz" },
        { -1.0e19f, "-9999999980506447872 Hz" },
        { -1.0e30f, "-1000000015047466219876688855040 Hz" },
        { std::numeric_limits<float>::lowest(), "-340282346638528859811704183484516925440 Hz" },
    };

    // Fractions are cut toward zero here too: -3.5 gives "-3" and -0.5 gives "0". Positive
    // infinity and 1e30 reach "Bypass", while large negatives are printed in full.
    for (const auto& [value, text] : anyFloat)
        EXPECT_EQ (PluginProcessor::rateValueToText (value, 0), juce::String (text)) << value;
}

TEST_F (RateParameterTest, TextToValue)
{
    // "bypass" in any case, also inside "bypassed", gives 36000. A "k" multiplies by 1000, so
    // "0.9k" gives 900. Text with no readable number, "nan" included, gives 0, as does a number
    // behind a leading control character.
    const std::vector<std::pair<const char*, float>> cases {
        { "Bypass", 36000.0f },
        { "BYPASS", 36000.0f },
        { "bypassed", 36000.0f },
        { "4.4 kHz", 4400.0f },
        { "12k", 12000.0f },
        { "1.5 kHz", 1500.0f },
        { "0.9k", 900.0f },
        { "  500  ", 500.0f },
        { "500 Hz", 500.0f },
        { "no number", 0.0f },
        { "k", 0.0f },
        { "nan", 0.0f },
        { "nan k", 0.0f },
        // The look for "k" and the number's reader see the same text: both
        // stop at its end, and a control character that ends the number
        // hides neither from the other.
        { "\t4.4\tkHz\n", 4400.0f },
        { "4.4\x01k", 4400.0f },
        { "\x01" "4.4 k", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (PluginProcessor::rateTextToValue (text), value) << text;
}

// The parameter limits the plain values that the static parser returns: 500 and the 0 of
// unreadable text both become 700, while "99k" and "inf" become 36000.
TEST_F (RateParameterTest, TextsOutsideTheRangeAreLimitedByTheParameter)
{
    const std::vector<std::pair<const char*, float>> cases {
        { "500", 700.0f },
        { "no number", 700.0f },
        { "nan", 700.0f },
        { "99k", 36000.0f },
        { "inf", 36000.0f },
        { "4400", 4400.0f },
    };

    for (const auto& [text, plain] : cases)
    {
        const auto normalised = hostView.getValueForText (text);
        ASSERT_TRUE (std::isfinite (normalised)) << text;
        // The tolerance covers the rounding of the round trip through the normalised value.
        EXPECT_NEAR (rate.convertFrom0to1 (normalised), plain, 0.01f) << text;
    }
}
