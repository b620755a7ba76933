#pragma once

#include <juce_graphics/juce_graphics.h>

// Program-wide constants. The palette and the product name are plain values;
// the text constants are kept scrambled in the binary and rebuilt on each call.
namespace constants
{
extern const juce::String productName;

// The rate parameter's range: the skew is centred on rateCentreHz, and from
// bypassThresholdHz up the rate reads, and sounds, as a bypass.
inline constexpr float minimumRateHz = 700.0f;
inline constexpr float maximumRateHz = 36000.0f;
inline constexpr float rateCentreHz = 4400.0f;
inline constexpr float bypassThresholdHz = 35999.5f;

inline const juce::Colour knobTrackColour { 0xFF39352Eu };
inline const juce::Colour knobValueColour { 0xFFEADFD2u };
inline const juce::Colour knobHoverColour { 0xFFF8CA96u };
inline const juce::Colour knobCaptionColour { 0xFFCEC5B6u };
inline const juce::Colour accentColour { 0xFFF2B708u };

juce::String productId();
juce::String versionText();
juce::String instanceSettingKey();
juce::String uiScaleSettingKey();
juce::String settingsFolderName();
juce::String settingsFileSuffix();
juce::String settingsLibrarySubfolder();
juce::String presetRootPath();
juce::String presetFileExtension();
juce::String manualAddress();
juce::String defaultLinkText();
juce::String infobarLinkValue();
juce::String trackedLinkAddress();
juce::String trackedLinkParam1Name();
juce::String trackedLinkParam1Value();
juce::String trackedLinkParam2Name();
juce::String trackedLinkParam2Value();
juce::String trackedLinkParam3Name();
juce::String adEndpointUrl();
juce::String productParamName();
juce::String instanceParamName();
juce::String adRequestKind();
juce::String viewReportEndpointUrl();
juce::String adIdParamName();
juce::String postRequestKind();

#if VONTA_TEST_HOOKS
// Test builds point the two ad endpoints at a local server. An empty text
// brings back the test build's own default: the address that the variable
// VONTA_TEST_AD_ENDPOINT (VONTA_TEST_VIEW_ENDPOINT) names, or else a closed
// port on 127.0.0.1. A test build has no way to the shipped addresses.
void setAdEndpointUrlForTests (const juce::String& url);
void setViewReportEndpointUrlForTests (const juce::String& url);
#endif
} // namespace constants
