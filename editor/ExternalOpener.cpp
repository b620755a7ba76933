#include "editor/ExternalOpener.h"

#if VONTA_TEST_HOOKS
static ExternalOpener::Launcher& launcherForTests()
{
    static ExternalOpener::Launcher launcher;
    return launcher;
}

void ExternalOpener::setLauncherForTests (Launcher launcher)
{
    launcherForTests() = std::move (launcher);
}
#endif

bool ExternalOpener::isOpenableWebLink (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

bool ExternalOpener::openWebLink (const juce::URL& url)
{
    if (! isOpenableWebLink (url))
        return false;

    return launch ({ "xdg-open", url.toString (true) });
}

bool ExternalOpener::openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    return launch ({ "xdg-open", folder.getFullPathName() });
}

bool ExternalOpener::launch (const juce::StringArray& arguments)
{
   #if VONTA_TEST_HOOKS
    if (auto& launcher = launcherForTests())
        return launcher (arguments);
   #endif

    // xdg-open hands the target to the desktop's opener and returns; the child
    // object may go away while it runs.
    juce::ChildProcess process;
    return process.start (arguments, 0);
}
