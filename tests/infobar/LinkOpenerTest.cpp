#include "editor/ExternalOpener.h"
#include "editor/TrackedLink.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <unistd.h>

namespace
{
struct Child
{
    juce::String name;
    juce::String state;
};

// The processes whose parent is this one, with their names and states.
std::vector<Child> children()
{
    std::vector<Child> found;
    const auto self = juce::String ((int) getpid());

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // "pid (name) state ppid ...": the name may hold spaces, so split at its brackets.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        if (fields.size() > 1 && fields[1] == self)
            found.push_back ({ stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
                               fields[0] });
    }

    return found;
}

int zombieChildren()
{
    int count = 0;
    for (const auto& child : children())
        if (child.state == "Z")
            ++count;
    return count;
}

// Whether any child that the opener started is still running.
bool openerStillRunning()
{
    for (const auto& child : children())
        if (child.state != "Z" && (child.name == "xdg-open" || child.name == "setsid"))
            return true;
    return false;
}
} // namespace

namespace
{
// Puts a stand-in for xdg-open first on PATH: it writes its arguments, one a
// line, to a file and ends at once, as the real one does after handing off.
class LinkOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExternalOpener::setLauncherForTests ({});

        ASSERT_TRUE (bin.createDirectory().wasOk());
        const auto script = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log.getFullPathName() + ".part\"\n"
                                             "mv \"" + log.getFullPathName() + ".part\" \"" + log.getFullPathName() + "\"\n",
                                             false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));

        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray waitForOpenedArguments() const
    {
        const auto opened = testing_support::pumpUntil ([this] { return log.existsAsFile(); }, 10000);
        EXPECT_TRUE (opened) << "the stand-in opener ran";
        return juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
    }

    juce::File folder { juce::File::createTempFile ("link-opener") };
    juce::File bin { folder.getChildFile ("bin") };
    juce::File log { folder.getChildFile ("opened.txt") };
    juce::String previousPath;
};
} // namespace

TEST_F (LinkOpenerTest, TheTrackedLinkReachesTheOpenerAsOneArgumentAndLeavesNoZombie)
{
    const auto before = zombieChildren();

    // Characters a shell would act on stay inside the one argument.
    openTrackedLink ("a'b\"c;$(touch pwned)`x` &");

    const auto arguments = waitForOpenedArguments();
    ASSERT_EQ (arguments.size(), 1);
    EXPECT_EQ (arguments[0], makeTrackedLink ("a'b\"c;$(touch pwned)`x` &").toString (true));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    ASSERT_TRUE (testing_support::pumpUntil ([] { return ! openerStillRunning(); }, 10000))
        << "the opener's own process ended";
    EXPECT_EQ (zombieChildren(), before);
}
