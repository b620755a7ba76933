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

    // Whatever a test forgets to isolate still lands in a throw-away folder.
    testing_support::TemporaryHome processHome;

    testing_support::keepWindowManagerAtoms();

    // Timers, posted messages and components need the message manager, and the
    // thread that creates it becomes the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
