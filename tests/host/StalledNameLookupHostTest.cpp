// The LV2 plug-in closed and unloaded by a host while its editor's ad request
// waits for a name server that never answers. Runs its case only through
// tests/support/with-silent-name-server.sh, with the ad endpoint set to a host
// name; anywhere else it is skipped.
#include "PluginHost.h"
#include "support/MessageLoop.h"
#include "support/SilentNameServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

namespace host_testing
{
namespace
{
using Clock = std::chrono::steady_clock;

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
} // namespace

TEST (HostedPluginUnderAStalledNameLookup, ClosesAndUnloadsWithinASecondAndTheLookupEndsHarmlessly)
{
    if (! testing_support::SilentNameServer::isTheOnlyNameServer())
        GTEST_SKIP() << "runs only through tests/support/with-silent-name-server.sh";

    testing_support::SilentNameServer nameServer;
    ASSERT_TRUE (nameServer.isListening()) << "cannot listen on 127.0.0.1:53";

    const auto binary = juce::File (VONTA_LV2_BUNDLE).findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_EQ (binary.size(), 1);
    const auto binaryName = binary[0].getFileName().toStdString();

    auto host = std::make_unique<PluginHost> (PluginFormatKind::lv2);
    ASSERT_TRUE (host->isReady()) << host->getError();
    auto instance = host->createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr) << host->getError();
    ASSERT_TRUE (isMapped (binaryName));

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return nameServer.queries() > 0; }, 10000))
        << "the editor's ad request never looked up its server";
    testing_support::pumpFor (300);

    auto start = Clock::now();
    editor.reset();
    std::cout << "closing the editor took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (1));

    start = Clock::now();
    instance.reset();
    host.reset();
    std::cout << "deleting the instance and unloading took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (1));

    // The host has let the library go (whether the loader unmaps it is its own
    // affair). The lookup goes on in libcurl's resolver thread: the name server
    // is asked once more after five seconds, and five seconds later the lookup
    // gives up and returns into libcurl, which must still be there.
    EXPECT_TRUE (isMapped ("libcurl"));
    const auto firstRound = nameServer.queries();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return nameServer.queries() > firstRound; }, 15000))
        << "the lookup was never asked again";
    testing_support::pumpFor (7000);
    EXPECT_TRUE (isMapped ("libcurl"));
}
} // namespace host_testing
