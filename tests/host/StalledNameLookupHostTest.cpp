// The LV2 plug-in closed and unloaded by a host while its editor's ad request
// waits for a name lookup that gets no answer: lookups of .invalid names are
// held by this program's own getaddrinfo (support/StalledNameLookup.h), which
// the plug-in's libcurl binds to as well.
#include "PluginHost.h"
#include "support/MessageLoop.h"
#include "support/StalledNameLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace host_testing
{
namespace
{
using Clock = std::chrono::steady_clock;
using testing_support::StalledNameLookup;

// Whether a file whose name holds the given text is mapped into this process.
bool isMapped (const std::string& name)
{
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
        if (line.find (name) != std::string::npos)
            return true;

    return false;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// The count of the editor's delayed scale checks that a test build of the
// bundle exports: how many were scheduled and how many have run. Holds the
// bundle while it lives, so it goes before the host unloads the plug-in.
class ScaleCheckCount
{
public:
    explicit ScaleCheckCount (const std::string& binaryPath)
        : bundle (::dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        if (bundle != nullptr)
        {
            scheduledCount = reinterpret_cast<Count> (::dlsym (bundle, "vontaScaleChecksScheduledForTests"));
            runCount = reinterpret_cast<Count> (::dlsym (bundle, "vontaScaleChecksRunForTests"));
        }
    }

    ~ScaleCheckCount()
    {
        if (bundle != nullptr)
            ::dlclose (bundle);
    }

    ScaleCheckCount (const ScaleCheckCount&) = delete;
    ScaleCheckCount& operator= (const ScaleCheckCount&) = delete;

    bool isReady() const { return scheduledCount != nullptr && runCount != nullptr; }
    int scheduled() const { return scheduledCount(); }

    // Whether more checks than before were scheduled and every one has run.
    // The run count is read first: a check is counted as scheduled before it
    // runs, so the two agreeing then means none was waiting.
    bool allRunSince (int scheduledBefore) const
    {
        const auto run = runCount();
        return run > scheduledBefore && run == scheduledCount();
    }

private:
    using Count = int (*)();
    void* bundle;
    Count scheduledCount = nullptr;
    Count runCount = nullptr;
};

// The plug-in reads its ad address from the environment whenever it asks.
class ScopedAdEndpoint
{
public:
    explicit ScopedAdEndpoint (const char* address)
    {
        if (const auto* old = std::getenv (variable))
            previous = old;

        ::setenv (variable, address, 1);
    }

    ~ScopedAdEndpoint()
    {
        if (previous)
            ::setenv (variable, previous->c_str(), 1);
        else
            ::unsetenv (variable);
    }

private:
    static constexpr const char* variable = "VONTA_TEST_AD_ENDPOINT";
    std::optional<std::string> previous;
};
} // namespace

TEST (HostedPluginUnderAStalledNameLookup, ClosesAndUnloadsWithinASecondAndTheLookupEndsHarmlessly)
{
    StalledNameLookup stall;
    const ScopedAdEndpoint endpoint ("http://ads.stalled-lookup.invalid/ad");

    const auto binary = juce::File (VONTA_LV2_BUNDLE).findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_EQ (binary.size(), 1);
    const auto binaryName = binary[0].getFileName().toStdString();

    auto host = std::make_unique<PluginHost> (PluginFormatKind::lv2);
    ASSERT_TRUE (host->isReady()) << host->getError();
    auto instance = host->createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr) << host->getError();
    ASSERT_TRUE (isMapped (binaryName));

    auto scaleChecks = std::make_unique<ScaleCheckCount> (binary[0].getFullPathName().toStdString());
    ASSERT_TRUE (scaleChecks->isReady()) << "the bundle does not count its editor's scale checks: " << ::dlerror();
    const auto scaleChecksBefore = scaleChecks->scheduled();

    const auto startedBefore = StalledNameLookup::started();
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return StalledNameLookup::started() > startedBefore; }, 10000))
        << "the editor's ad request never looked up its server";

    // The editor checks its scale 300 ms after it is attached, on a timer that
    // JUCE gives no way to cancel; a plug-in unloaded before the check has run
    // leaves that timer behind, leaked. A host keeps an editor up longer than
    // that, and so does this one, until the check has run however busy the
    // machine is: the lookup stays held all the same, though not past its
    // hold limit, after which the rest of the test would prove nothing.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return scaleChecks->allRunSince (scaleChecksBefore); },
                                             StalledNameLookup::holdLimitMs))
        << "the editor's delayed scale check did not run while the lookup was held";
    scaleChecks.reset();
    const auto resolver = StalledNameLookup::latestThread();
    const auto returnedBefore = StalledNameLookup::returned();

    auto start = Clock::now();
    editor.reset();
    std::cout << "closing the editor took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (1));

    start = Clock::now();
    instance.reset();
    host.reset();
    std::cout << "deleting the instance and unloading took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (1));
    EXPECT_EQ (StalledNameLookup::returned(), returnedBefore) << "the lookup was no longer held when the host had unloaded the plug-in";

    // The host has let the library go (whether the loader unmaps it is its own
    // affair) while the lookup still waits in libcurl's resolver thread. Let
    // go, it returns into libcurl, which must still be there: else the thread
    // runs into unmapped code and takes the process down.
    ASSERT_TRUE (StalledNameLookup::isRunning (resolver)) << "the lookup's thread ended before its lookup returned";
    stall.release();
    EXPECT_TRUE (testing_support::pumpUntil ([] { return StalledNameLookup::returned() == StalledNameLookup::started(); }))
        << "the released lookup did not return";
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! StalledNameLookup::isRunning (resolver); }))
        << "libcurl's resolver thread did not end after its lookup returned";
}
} // namespace host_testing
