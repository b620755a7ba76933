// Runs only inside with-silent-name-server.sh: there the one name server is a
// socket of this program's own that reads every query and never answers, as
// on a network whose name server is down.

#include "ads/AdManager.h"
#include "ads/AsyncImageFetcher.h"
#include "ads/AsyncWebFetcher.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "support/MessageLoop.h"
#include "support/SilentNameServer.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Names under .test never resolve anywhere, and no hosts file lists these.
const juce::String adAddress = "http://ads.stalled-lookup.test/ad";
const juce::String viewAddress = "http://views.stalled-lookup.test/view";
const juce::String imageAddress = "http://images.stalled-lookup.test/picture.png";

constexpr auto closeLimit = std::chrono::seconds (1);

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

class FunctionThread : public juce::Thread
{
public:
    explicit FunctionThread (std::function<void()> f) : juce::Thread ("test worker"), function (std::move (f)) {}
    ~FunctionThread() override { stopThread (-1); }
    void run() override { function(); }

private:
    std::function<void()> function;
};

class StalledNameLookupTest : public testing_support::TemporaryHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testing_support::SilentNameServer::isTheOnlyNameServer())
            << "run this program through tests/support/with-silent-name-server.sh";
        ASSERT_TRUE (nameServer.isListening()) << "cannot listen on 127.0.0.1:53";

        constants::setAdEndpointUrlForTests (adAddress);
        constants::setViewReportEndpointUrlForTests (viewAddress);
    }

    void TearDown() override
    {
        constants::setAdEndpointUrlForTests ("http://127.0.0.1:9/ad");
        constants::setViewReportEndpointUrlForTests ("http://127.0.0.1:9/view");
    }

    std::unique_ptr<AdManager> makeManager()
    {
        auto manager = std::make_unique<AdManager>();
        SettingsManager::setValue (constants::instanceSettingKey(), "installation-1");
        manager->onAdLoaded = [count = loadedCount] { ++*count; };
        return manager;
    }

    // True once a query beyond the given count has reached the name server:
    // a lookup is then waiting for its answer.
    bool lookupUnderWay (int queriesBefore)
    {
        return testing_support::pumpUntil ([&] { return nameServer.queries() > queriesBefore; });
    }

    testing_support::SilentNameServer nameServer;
    std::shared_ptr<int> loadedCount = std::make_shared<int> (0);
};
} // namespace

TEST_F (StalledNameLookupTest, ClosingTheEditorDuringALookupReturnsWithinASecond)
{
    for (const int delayMs : { 300, 1000, 3000 })
    {
        SCOPED_TRACE (juce::String (delayMs) + " ms after the ad request");
        auto manager = makeManager();
        const auto queriesBefore = nameServer.queries();
        const auto requested = Clock::now();
        manager->fetchAdvertisement();
        ASSERT_TRUE (lookupUnderWay (queriesBefore));
        testing_support::pumpUntil ([&] { return Clock::now() - requested >= std::chrono::milliseconds (delayMs); }, delayMs + 1000);

        const auto start = Clock::now();
        manager.reset();
        std::cout << "deleting the ad manager " << delayMs << " ms after the ad request took "
                  << millisecondsSince (start) << " ms" << std::endl;
        EXPECT_LT (Clock::now() - start, closeLimit);

        testing_support::pumpFor (100);
        EXPECT_EQ (*loadedCount, 0);
    }
}

TEST_F (StalledNameLookupTest, ReplacingAViewReportDuringALookupReturnsWithinASecond)
{
    auto manager = makeManager();
    manager->adPublicId = "ad-7";

    const auto queriesBefore = nameServer.queries();
    manager->registerAdView();
    ASSERT_TRUE (lookupUnderWay (queriesBefore));

    auto start = Clock::now();
    manager->registerAdView();
    std::cout << "replacing the view report took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);

    ASSERT_TRUE (lookupUnderWay (nameServer.queries()));
    start = Clock::now();
    manager.reset();
    std::cout << "deleting the ad manager during the second report took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);
}

TEST_F (StalledNameLookupTest, StoppingAWorkerDuringALookupReturnsWithinASecond)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Thread> (bool& delivered)> make;
    };

    const Case cases[] {
        { "ad request", [] (bool& delivered) -> std::unique_ptr<juce::Thread>
          {
              return std::make_unique<AsyncWebFetcher> (juce::URL (adAddress), CancellableWebStream::Parameters { { "a", "1" } },
                                                        [&delivered] (const juce::String&) { delivered = true; },
                                                        constants::postRequestKind());
          } },
        { "image", [] (bool& delivered) -> std::unique_ptr<juce::Thread>
          {
              return std::make_unique<AsyncImageFetcher> (juce::URL (imageAddress), [&delivered] (const juce::Image&) { delivered = true; });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool delivered = false;
        auto worker = c.make (delivered);
        const auto queriesBefore = nameServer.queries();
        worker->startThread (juce::Thread::Priority::normal);
        ASSERT_TRUE (lookupUnderWay (queriesBefore));

        const auto start = Clock::now();
        worker.reset();
        std::cout << "deleting the " << c.name << " worker took " << millisecondsSince (start) << " ms" << std::endl;
        EXPECT_LT (Clock::now() - start, closeLimit);

        testing_support::pumpFor (100);
        EXPECT_FALSE (delivered);
    }

    // The cancel on its own, as the owner calls it before it joins the worker.
    CancellableWebStream stream;
    std::atomic<bool> fetched { false };
    juce::String reply = "<not run>";
    const auto queriesBefore = nameServer.queries();
    FunctionThread fetcher ([&] { reply = stream.fetch (juce::URL (adAddress), {}, "GET"); fetched = true; });
    fetcher.startThread();
    ASSERT_TRUE (lookupUnderWay (queriesBefore));

    const auto start = Clock::now();
    stream.cancel();
    std::cout << "cancelling the stream took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return fetched.load(); }, 1000)) << "the fetch did not return within a second of the cancel";
    EXPECT_TRUE (fetcher.waitForThreadToExit (-1));
    EXPECT_EQ (reply, "");
}
