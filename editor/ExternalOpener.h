#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens web links in the browser and folders in the file manager, through
// xdg-open with an argument list: no shell ever sees the address or the path.
class ExternalOpener
{
public:
    // Only web addresses (see WebAddress) are opened. Returns whether the
    // opener could be started.
    static bool openWebLink (const juce::URL& url);
    static bool openFolder (const juce::File& folder);

   #if VONTA_TEST_HOOKS
    // Tests replace the launcher: it receives the whole argument list and says
    // whether it "started". An empty function restores xdg-open.
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;
    static void setLauncherForTests (Launcher launcher);
   #endif

private:
    static bool launch (const juce::StringArray& arguments);
};
