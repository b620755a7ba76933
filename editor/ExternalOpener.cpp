#include "editor/ExternalOpener.h"

#include "ads/CancellableWebStream.h"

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

bool ExternalOpener::openWebLink (const juce::URL& url)
{
    // The same test as for the addresses we fetch: a web page, never a local
    // file or another program's scheme.
    if (! CancellableWebStream::isWebAddress (url))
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

    // JUCE never reaps a child it started, so every xdg-open would stay behind
    // as a zombie. setsid --fork starts it in a session of its own and returns
    // at once: only setsid is our child, and waiting for it here reaps it.
    juce::StringArray command { "setsid", "--fork" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;

    process.waitForProcessToFinish (5000);
    return true;
}
