#include "support/TemporaryHome.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Editors opened here send their ad requests to a closed local port unless
    // a test points them at a server of its own.
    setenv ("VONTA_TEST_AD_ENDPOINT", "http://127.0.0.1:9/ad", 0);
    setenv ("VONTA_TEST_VIEW_ENDPOINT", "http://127.0.0.1:9/view", 0);

    // JUCE's LV2 host finds plug-ins only by URI, in the user's and the
    // system's LV2 folders. The built bundle is installed into a throw-away
    // HOME before the first LV2 world is made; the link must be absolute, as
    // lilv cannot resolve a relative bundle path.
    testing_support::TemporaryHome home;
    const auto lv2Folder = home.getFolder().getChildFile (".lv2");
    lv2Folder.createDirectory();
    const juce::File bundle (VONTA_LV2_BUNDLE);

    if (! bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true))
    {
        std::fprintf (stderr, "Cannot install %s into %s\n",
                      bundle.getFullPathName().toRawUTF8(), lv2Folder.getFullPathName().toRawUTF8());
        return 1;
    }

    testing_support::keepWindowManagerAtoms();

    // The thread that creates the message manager is the host's message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
