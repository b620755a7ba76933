// Requests whose name lookup gets no answer, as on a network whose name
// server is down: lookups of .invalid names are held by this program's own
// getaddrinfo (support/StalledNameLookup.h) until a test lets them go.

#include "ads/AdManager.h"
#include "ads/AsyncImageFetcher.h"
#include "ads/AsyncWebFetcher.h"
#include "core/Constants.h"
#include "core/SettingsManager.h"
#include "support/MessageLoop.h"
#include "support/StalledNameLookup.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
using testing_support::StalledNameLookup;

// Names under .invalid never resolve anywhere; here their lookups are held.
const juce::String adAddress = "http://ads.stalled-lookup.invalid/ad";
const juce::String viewAddress = "http://views.stalled-lookup.invalid/view";
const juce::String imageAddress = "http://images.stalled-lookup.invalid/picture.png";

// The upper bound the tests below put on deleting, replacing or cancelling while a lookup is held.
constexpr auto closeLimit = std::chrono::seconds (1);

// Elapsed time as fractional milliseconds, for the timings printed to std::cout.
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Runs a function on a juce::Thread; the destructor's stopThread (-1) waits with no limit, so the
// function must end on its own.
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
    // Points both endpoints at .invalid names, so every request the manager makes goes through a
    // held lookup.
    void SetUp() override
    {
        constants::setAdEndpointUrlForTests (adAddress);
        constants::setViewReportEndpointUrlForTests (viewAddress);
    }

    // Points the endpoints back at loopback addresses, so later tests do not reach the held
    // .invalid names.
    void TearDown() override
    {
        constants::setAdEndpointUrlForTests ("http://127.0.0.1:9/ad");
        constants::setViewReportEndpointUrlForTests ("http://127.0.0.1:9/view");
    }

    std::unique_ptr<AdManager> makeManager()
    {
        auto manager = std::make_unique<AdManager>();
        SettingsManager::setValue (constants::instanceSettingKey(), "installation-1");
        // The shared_ptr is captured by value, so the counter stays alive even if the callback
        // outlives the fixture.
        manager->onAdLoaded = [count = loadedCount] { ++*count; };
        return manager;
    }

    // True once a lookup beyond the given count has begun: it is then held.
    static bool lookupUnderWay (int startedBefore)
    {
        // With 2 lookups started before the request, this waits until a third has begun.
        return testing_support::pumpUntil ([&] { return StalledNameLookup::started() > startedBefore; });
    }

    // Lets the held lookups go and waits until every one has returned into
    // libcurl, its thread has ended and whatever it caused to be posted to the
    // message thread has been delivered.
    static void releaseAndSettle (StalledNameLookup& stall)
    {
        // The thread is read before the release, so the check below follows the lookup that was
        // held and not a later one.
        const auto thread = StalledNameLookup::latestThread();
        stall.release();
        EXPECT_TRUE (testing_support::pumpUntil ([] { return StalledNameLookup::returned() == StalledNameLookup::started(); }))
            << "a released lookup did not return";
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! StalledNameLookup::isRunning (thread); }))
            << "the thread of the released lookup did not end";

        // A message posted now comes after anything the lookup's thread posted earlier, so once it
        // is delivered those have been handled too.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return *delivered; })) << "the message thread did not get to a message posted after the lookup";
    }

    std::shared_ptr<int> loadedCount = std::make_shared<int> (0);
};
} // namespace

TEST_F (StalledNameLookupTest, ClosingTheEditorDuringALookupReturnsWithinASecond)
{
    // A fresh StalledNameLookup is made for each delay and released at the end of that pass.
    for (const int delayMs : { 300, 1000, 3000 })
    {
        SCOPED_TRACE (juce::String (delayMs) + " ms after the ad request");
        StalledNameLookup stall;
        auto manager = makeManager();
        const auto startedBefore = StalledNameLookup::started();
        const auto requested = Clock::now();
        manager->fetchAdvertisement();
        ASSERT_TRUE (lookupUnderWay (startedBefore)) << "the ad request never looked up its server";
        // Pumps messages until delayMs has passed since the request, so the deletion lands at that
        // point of the held lookup.
        testing_support::pumpUntil ([&] { return Clock::now() - requested >= std::chrono::milliseconds (delayMs); }, delayMs + 1000);
        // Counted before the deletion: if it changes, the deletion waited for the lookup to
        // return, which the test forbids.
        const auto returnedBefore = StalledNameLookup::returned();

        const auto start = Clock::now();
        manager.reset();
        std::cout << "deleting the ad manager " << delayMs << " ms after the ad request took "
                  << millisecondsSince (start) << " ms" << std::endl;
        EXPECT_LT (Clock::now() - start, closeLimit);
        EXPECT_EQ (StalledNameLookup::returned(), returnedBefore) << "the lookup was no longer held when the deletion returned";

        releaseAndSettle (stall);
        // Even after the release has settled, onAdLoaded must not have run for the deleted
        // manager.
        EXPECT_EQ (*loadedCount, 0);
    }
}

TEST_F (StalledNameLookupTest, ReplacingAViewReportDuringALookupReturnsWithinASecond)
{
    StalledNameLookup stall;
    auto manager = makeManager();
    manager->adPublicId = "ad-7";

    const auto startedBefore = StalledNameLookup::started();
    manager->registerAdView();
    ASSERT_TRUE (lookupUnderWay (startedBefore)) << "the view report never looked up its server";
    const auto returnedBefore = StalledNameLookup::returned();

    auto start = Clock::now();
    // The second call comes while the first report's lookup is still held, so it must replace that
    // report without waiting for the lookup.
    manager->registerAdView();
    std::cout << "replacing the view report took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);

    // The first report's lookup is already counted, hence startedBefore + 1: this waits for the
    // second one.
    ASSERT_TRUE (lookupUnderWay (startedBefore + 1)) << "the second view report never looked up its server";
    start = Clock::now();
    manager.reset();
    std::cout << "deleting the ad manager during the second report took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);
    EXPECT_EQ (StalledNameLookup::returned(), returnedBefore) << "a lookup was no longer held when the deletion returned";

    releaseAndSettle (stall);
}

TEST_F (StalledNameLookupTest, StoppingAWorkerDuringALookupReturnsWithinASecond)
{
    // Each case builds, but does not start, a worker whose callback sets the delivered flag owned
    // by the loop.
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
        StalledNameLookup stall;
        bool delivered = false;
        auto worker = c.make (delivered);
        const auto startedBefore = StalledNameLookup::started();
        worker->startThread (juce::Thread::Priority::normal);
        ASSERT_TRUE (lookupUnderWay (startedBefore)) << "the worker never looked up its server";
        const auto returnedBefore = StalledNameLookup::returned();

        const auto start = Clock::now();
        // Deleting the worker must stop it while it is held in the lookup; the callback must never
        // run, as the check below confirms.
        worker.reset();
        std::cout << "deleting the " << c.name << " worker took " << millisecondsSince (start) << " ms" << std::endl;
        EXPECT_LT (Clock::now() - start, closeLimit);
        EXPECT_EQ (StalledNameLookup::returned(), returnedBefore) << "the lookup was no longer held when the deletion returned";

        releaseAndSettle (stall);
        EXPECT_FALSE (delivered);
    }

    // The cancel on its own, as the owner calls it before it joins the worker.
    StalledNameLookup stall;
    CancellableWebStream stream;
    std::atomic<bool> fetched { false };
    juce::String reply = "<not run>";
    const auto startedBefore = StalledNameLookup::started();
    // The fetch runs on its own thread because it blocks in the held lookup until it is cancelled.
    FunctionThread fetcher ([&] { reply = stream.fetch (juce::URL (adAddress), {}, "GET"); fetched = true; });
    fetcher.startThread();
    ASSERT_TRUE (lookupUnderWay (startedBefore)) << "the fetch never looked up its server";
    const auto returnedBefore = StalledNameLookup::returned();

    const auto start = Clock::now();
    // cancel is called from this thread while fetch blocks on the other; cancel must return
    // quickly, and then fetch must return too.
    stream.cancel();
    std::cout << "cancelling the stream took " << millisecondsSince (start) << " ms" << std::endl;
    EXPECT_LT (Clock::now() - start, closeLimit);

    // fetched is atomic because the fetcher thread writes it and this thread reads it.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return fetched.load(); }, 1000)) << "the fetch did not return within a second of the cancel";
    EXPECT_EQ (StalledNameLookup::returned(), returnedBefore) << "the lookup was no longer held when the fetch returned";
    EXPECT_TRUE (fetcher.waitForThreadToExit (-1));
    // A cancelled fetch yields an empty string, which replaces the "<not run>" marker.
    EXPECT_EQ (reply, "");
    // Released only after the fetcher has exited, so the held lookup's thread ends before the test
    // does.
    releaseAndSettle (stall);
}
