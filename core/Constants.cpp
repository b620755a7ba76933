#include "core/Constants.h"

#include "core/ScrambledText.h"

namespace constants
{
const juce::String productName { "Vonta Zira" };

// Every text value of the program lives here and nowhere else.
juce::String productId()                { return VONTA_SCRAMBLED (0x11, "vonta-zira"); }
juce::String versionText()              { return VONTA_SCRAMBLED (0x12, "1.0.0"); }
juce::String instanceSettingKey()       { return VONTA_SCRAMBLED (0x13, "installationId"); }
juce::String uiScaleSettingKey()        { return VONTA_SCRAMBLED (0x14, "uiScale"); }
juce::String settingsFolderName()       { return VONTA_SCRAMBLED (0x15, "Quenlarde DSP"); }
juce::String settingsFileSuffix()       { return VONTA_SCRAMBLED (0x16, ".settings"); }
juce::String settingsLibrarySubfolder() { return VONTA_SCRAMBLED (0x17, "Application Support"); }
juce::String presetRootPath()           { return VONTA_SCRAMBLED (0x18, "Quenlarde DSP/Vonta Zira"); }
juce::String presetFileExtension()      { return VONTA_SCRAMBLED (0x19, ".vzpreset"); }
juce::String manualAddress()            { return VONTA_SCRAMBLED (0x1A, "https://quenlarde.com/vonta-zira/manual"); }
juce::String defaultLinkText()          { return VONTA_SCRAMBLED (0x1B, "quenlarde.com"); }
juce::String infobarLinkValue()         { return VONTA_SCRAMBLED (0x1C, "infobar"); }
juce::String trackedLinkAddress()       { return VONTA_SCRAMBLED (0x1D, "https://quenlarde.com/"); }
juce::String trackedLinkParam1Name()    { return VONTA_SCRAMBLED (0x1E, "utm_source"); }
juce::String trackedLinkParam1Value()   { return VONTA_SCRAMBLED (0x1F, "vonta-zira"); }
juce::String trackedLinkParam2Name()    { return VONTA_SCRAMBLED (0x20, "utm_medium"); }
juce::String trackedLinkParam2Value()   { return VONTA_SCRAMBLED (0x21, "plugin"); }
juce::String trackedLinkParam3Name()    { return VONTA_SCRAMBLED (0x22, "utm_content"); }
#if VONTA_TEST_HOOKS
// A test build never sends to the shipped addresses: without an address of a
// test's own, the ad requests go to the one the test run names in the
// environment, or else to a closed port on this machine.
static juce::String testEndpoint (const char* variable, const char* closedLocalPort)
{
    const auto named = juce::SystemStats::getEnvironmentVariable (variable, {});
    return named.isNotEmpty() ? named : juce::String (closedLocalPort);
}

static juce::String& adEndpointOverride()
{
    static juce::String url;
    return url;
}

static juce::String& viewReportEndpointOverride()
{
    static juce::String url;
    return url;
}

void setAdEndpointUrlForTests (const juce::String& url)         { adEndpointOverride() = url; }
void setViewReportEndpointUrlForTests (const juce::String& url) { viewReportEndpointOverride() = url; }

juce::String adEndpointUrl()
{
    if (adEndpointOverride().isNotEmpty())
        return adEndpointOverride();

    return testEndpoint ("VONTA_TEST_AD_ENDPOINT", "http://127.0.0.1:9/ad");
}

juce::String viewReportEndpointUrl()
{
    if (viewReportEndpointOverride().isNotEmpty())
        return viewReportEndpointOverride();

    return testEndpoint ("VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view");
}
#else
juce::String adEndpointUrl()            { return VONTA_SCRAMBLED (0x23, "https://ads.quenlarde.com/v1/ad"); }
juce::String viewReportEndpointUrl()    { return VONTA_SCRAMBLED (0x27, "https://ads.quenlarde.com/v1/view"); }
#endif

juce::String productParamName()         { return VONTA_SCRAMBLED (0x24, "product"); }
juce::String instanceParamName()        { return VONTA_SCRAMBLED (0x25, "installation"); }
// The ad request carries the installation identifier, which belongs in a
// request body rather than in an address that servers write to their logs.
juce::String adRequestKind()            { return VONTA_SCRAMBLED (0x26, "POST"); }
juce::String adIdParamName()            { return VONTA_SCRAMBLED (0x28, "ad"); }
juce::String postRequestKind()          { return VONTA_SCRAMBLED (0x29, "POST"); }
} // namespace constants
