#include "editor/ExternalOpener.h"

#include "ads/WebAddress.h"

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
    // The same test as for the addresses we fetch, of the very text the opener
    // gets: one web page, never a local file, another program's scheme or a
    // second line, and never more than one argument may hold.
    const auto address = WebAddress::textOf (url);

    if (address.isEmpty())
        return false;

    return launch ({ "xdg-open", address });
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
