#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace testing_support
{
// Points HOME at a fresh empty folder for as long as it lives, so that settings
// and preset files are real files that no other test (and no user) sees.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File getFolder() const { return folder; }

private:
    juce::String previousHome;
    bool hadPreviousHome = false;
    juce::File folder;
};

// A test that touches files derives from this.
class TemporaryHomeTest : public ::testing::Test
{
protected:
    juce::File home() const { return temporaryHome.getFolder(); }

private:
    TemporaryHome temporaryHome;
};
} // namespace testing_support
