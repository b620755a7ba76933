#include "support/TemporaryHome.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Whatever a test forgets to isolate still lands in a throw-away folder.
    testing_support::TemporaryHome processHome;

    testing_support::keepWindowManagerAtoms();

    // Timers, posted messages and components need the message manager, and the
    // thread that creates it becomes the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
