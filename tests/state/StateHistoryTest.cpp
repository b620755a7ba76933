#include "StateHistory.h"
#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/UndoableStateCommand.h"
#include "support/TemporaryHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace state_history;
using testing_support::TemporaryHomeTest;
using Point = PluginProcessor::StatePoint;

namespace
{
// The user presets a history may load, written into the temporary home.
struct PresetFile
{
    const char* name;
    float rate;
};

const std::vector<PresetFile> presetFiles { { "P1", 5000.0f }, { "P2", 9000.0f }, { "P3", 16000.0f } };

// Far from one another and from the presets' rates, so that a rate tells
// which call set it.
const std::vector<float> ratePool { 1000.0f, 1200.0f, 1500.0f, 2000.0f, 2500.0f, 3000.0f, 4000.0f, 6000.0f, 7000.0f,
                                    8000.0f, 11000.0f, 12500.0f, 14000.0f, 18000.0f, 20000.0f, 23000.0f, 26000.0f, 30000.0f };

// How long a thread of a history waits for another, or for a call to return,
// before the history counts as stuck: far beyond what the busiest machine
// needs, and far below the test's own timeout, so that a stuck history fails
// with its calls printed. The tests of the checker itself shorten it, before
// any thread of a history starts.
std::chrono::milliseconds patience = std::chrono::seconds (10);

// How a test program whose history got stuck ends.
constexpr int stuckExitStatus = 3;

std::string pointName (Point point)
{
    switch (point)
    {
        case Point::restoreRead: return "restoreRead";
        case Point::deferredApply: return "deferredApply";
        case Point::saveRead: return "saveRead";
        case Point::presetSaveWrite: return "presetSaveWrite";
        case Point::presetLoadRead: return "presetLoadRead";
    }

    return "?";
}

std::string blobName (BlobKind blob)
{
    switch (blob)
    {
        case BlobKind::wholeState: return "wholeState";
        case BlobKind::withoutRate: return "withoutRate";
        case BlobKind::nanRate: return "nanRate";
        case BlobKind::textBetweenElements: return "textBetweenElements";
        case BlobKind::zeroLength: return "zeroLength";
        case BlobKind::notXml: return "notXml";
        case BlobKind::onlyParameterState: return "onlyParameterState";
        case BlobKind::otherRoot: return "otherRoot";
        case BlobKind::withoutPresetTree: return "withoutPresetTree";
    }

    return "?";
}

//==============================================================================
// Calls, by what they do.
Call restoreOf (BlobKind blob, float rate = 0.0f, bool dirty = false, std::string name = {})
{
    return { CallKind::restore, blob, rate, dirty, std::move (name) };
}

Call hostRate (float rate) { return { CallKind::hostRate, {}, rate, false, {} }; }
Call save() { return { CallKind::save, {}, 0.0f, false, {} }; }
Call presetSave (std::string name) { return { CallKind::presetSave, {}, 0.0f, false, std::move (name) }; }
Call gesture (float rate) { return { CallKind::gesture, {}, rate, false, {} }; }
Call undo() { return { CallKind::undo, {}, 0.0f, false, {} }; }
Call redo() { return { CallKind::redo, {}, 0.0f, false, {} }; }
Call pumpMessages() { return { CallKind::pumpMessages, {}, 0.0f, false, {} }; }

Call presetLoad (const PresetFile& preset) { return { CallKind::presetLoad, {}, preset.rate, false, preset.name }; }

//==============================================================================
// A history to make: calls one after another on the message thread or on a
// host thread, each of which may hold another call at one of its points, and
// calls that a second host thread makes meanwhile.
enum class Side
{
    message,
    host
};

struct Hold
{
    Point point = Point::restoreRead;
    int nth = 1; // the how-manieth time the holder reaches the point
    Side side = Side::host;
    Call call;
};

struct PlanStep
{
    Side side = Side::message;
    Call call;
    std::optional<Hold> hold;
};

struct Plan
{
    Plan() = default;
    Plan (std::vector<PlanStep> stepsToMake, std::vector<Call> concurrentCalls = {}, std::optional<Point> concurrentFromPoint = {})
        : steps (std::move (stepsToMake)), concurrent (std::move (concurrentCalls)), concurrentFrom (concurrentFromPoint)
    {
    }

    std::vector<PlanStep> steps;
    std::vector<Call> concurrent;
    // When set, the second host thread starts its calls when the message
    // thread first reaches this point, and goes on while that call does.
    std::optional<Point> concurrentFrom;
    // Where the plan came from, printed should its history get stuck.
    std::string origin;

    size_t size() const
    {
        size_t n = concurrent.size();

        for (const auto& step : steps)
            n += (step.call.kind == CallKind::pumpMessages ? 0 : 1) + (step.hold.has_value() ? 1 : 0);

        return n;
    }
};

PlanStep onMessageThread (Call call, std::optional<Hold> hold = {}) { return { Side::message, std::move (call), std::move (hold) }; }
PlanStep onHostThread (Call call, std::optional<Hold> hold = {}) { return { Side::host, std::move (call), std::move (hold) }; }
Hold holdingHostCall (Point point, Call call) { return { point, 1, Side::host, std::move (call) }; }
Hold holdingMessageCall (Point point, Call call) { return { point, 1, Side::message, std::move (call) }; }

//==============================================================================
// What ends the run when a history gets stuck: a thread of it waited longer
// than patience for another, or for a call to return, or the history as a
// whole took far longer than any history takes.
//
// A stuck thread may be inside the processor for good, holding its locks, and
// it still uses the session, the processor, the records and the holds, all of
// which live on the stacks of the threads that made the history. It can be
// neither joined nor safely left behind: returning would destroy all of that
// under it, and a detached thread would go on under the next histories (with
// the processor's locks, or the message thread, still taken) and under the
// end of main, which takes down the message manager and the temporary home,
// and the static destructors after it. So the first thread to give up prints
// the history at once, marks the test failed and ends the process with
// std::_Exit, which runs no destructor and no atexit handler: nothing is
// unwound under the stuck threads, no joinable std::thread is destroyed (no
// std::terminate), and the test fails within patience instead of at its
// timeout. gtest's summary and XML report are not written; the report goes to
// stderr, unbuffered, which is also where a death test of the checker reads it.
// A child that ends this way leaves its temporary homes behind.
class Watch
{
public:
    Watch (const History& historyToWatch, std::string planOrigin)
        : history (historyToWatch), origin (std::move (planOrigin)), watchdog ([this] { watchTheWhole(); })
    {
    }

    ~Watch() { stop(); }

    // Records are written by the threads that make their calls and read by a
    // thread that gives up, so every write after the threads start holds this.
    std::mutex records;

    std::string nameOf (const Record& record) const
    {
        return "#" + std::to_string (&record - history.calls.data() + 1) + ' ' + record.thread + ' ' + describe (record.call);
    }

    // Waits on `changed` until `done` holds; gives up after patience.
    template <typename Predicate>
    void wait (std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Predicate done, const std::string& what)
    {
        if (! changed.wait_for (lock, patience, std::move (done)))
            giveUp (what + " within " + std::to_string (patience.count()) + " ms");
    }

    // Prints the history as it stands and ends the process (see above). Any
    // thread may call it; only the first to do so reports.
    [[noreturn]] void giveUp (const std::string& why)
    {
        if (givingUp.exchange (true))
            for (;;)
                std::this_thread::sleep_for (std::chrono::hours (1));

        History stuck;

        {
            const std::lock_guard lock (records);
            stuck.calls = history.calls;
        }

        stuck.trouble = why;

        std::ostringstream report;
        report << "A history got stuck" << (origin.empty() ? std::string() : " (" + origin + ")") << ":\n"
               << describe (stuck)
               << "The test program ends here: a thread stuck inside the processor can be neither joined nor left behind.\n";

        std::cout.flush();
        std::fflush (stdout);
        std::cerr << report.str() << std::flush;
        ADD_FAILURE() << "A history got stuck: " << why << ". Its calls are printed above; the test program exits with status "
                      << stuckExitStatus << '.';
        std::cout.flush();
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (stuckExitStatus);
    }

    // The history is made: the watchdog goes.
    void stop()
    {
        {
            const std::lock_guard lock (watchdogMutex);
            stopped = true;
            watchdogWakes.notify_all();
        }

        if (watchdog.joinable())
            watchdog.join();
    }

private:
    // Every wait of the checker gives up by itself; this catches threads stuck
    // inside the processor while the checker waits for none of them, as when
    // the message thread and the second host thread lock each other out. It
    // waits longer than any one wait, so that a wait that gives up can say
    // what it waited for.
    void watchTheWhole()
    {
        std::unique_lock lock (watchdogMutex);

        if (! watchdogWakes.wait_for (lock, 3 * patience, [this] { return stopped; }))
            giveUp ("the history did not come to an end within " + std::to_string ((3 * patience).count()) + " ms");
    }

    const History& history;
    const std::string origin;
    std::atomic<bool> givingUp { false };
    std::mutex watchdogMutex;
    std::condition_variable watchdogWakes;
    bool stopped = false;
    std::thread watchdog; // last: it starts watching as it is made
};

// A thread of a history, joined once its work is done; when the work takes
// longer than patience, the history is stuck and the run ends.
class Worker
{
public:
    template <typename Work>
    Worker (Watch& watchToUse, std::string whatItDoes, Work work)
        : watch (watchToUse), what (std::move (whatItDoes)), thread ([this, work]() mutable {
              work();

              const std::lock_guard lock (mutex);
              done = true;
              finished.notify_all();
          })
    {
    }

    ~Worker() { finish(); }

    void finish()
    {
        if (! thread.joinable())
            return;

        {
            std::unique_lock lock (mutex);
            watch.wait (lock, finished, [this] { return done; }, what + " did not return");
        }

        thread.join();
    }

private:
    Watch& watch;
    const std::string what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread; // last: its work may be done before the constructor is
};

//==============================================================================
// A call that waits at a point of another one: a host call runs on a thread
// of its own right there, which is joined before the holder goes on; a
// message call runs on the message thread while the holding host thread waits.
// Either side gives up when the other keeps it waiting beyond patience.
struct HoldRun
{
    HoldRun (Watch& watchToUse, const Hold& holdToRun, const Record& holderRecord, Record& heldRecord,
             std::function<void (Record&)> performCall)
        : watch (watchToUse), hold (holdToRun), holder (holderRecord), record (heldRecord), perform (std::move (performCall))
    {
    }

    Watch& watch;
    const Hold& hold;
    const Record& holder;
    Record& record;
    std::function<void (Record&)> perform;
    int reached = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool atPoint = false;
    bool released = false;
    bool holderDone = false;

    void reach (Point point)
    {
        if (point != hold.point || ++reached != hold.nth)
            return;

        if (hold.side == Side::host)
        {
            Worker held (watch, watch.nameOf (record), [this] { perform (record); });
            held.finish();
            return;
        }

        std::unique_lock lock (mutex);
        atPoint = true;
        changed.notify_all();
        watch.wait (lock, changed, [this] { return released; },
                    watch.nameOf (record) + ", which " + watch.nameOf (holder) + " waits for at " + pointName (point) + ", did not return");
    }

    void finishHolder()
    {
        const std::lock_guard lock (mutex);
        holderDone = true;
        changed.notify_all();
    }

    // The message thread's part when a host thread holds a message call.
    void runHeldMessageCall()
    {
        {
            std::unique_lock lock (mutex);
            watch.wait (lock, changed, [this] { return atPoint || holderDone; },
                        watch.nameOf (holder) + " neither reached " + pointName (hold.point) + " nor returned");

            if (! atPoint)
                return;
        }

        perform (record);

        const std::lock_guard lock (mutex);
        released = true;
        changed.notify_all();
    }
};

// Each thread's hold, if the call it is making has one.
thread_local HoldRun* holdHere = nullptr;

// A fault that a test of the checker builds into the processor: it runs on
// whichever thread reaches a point, around what the history does there.
using AroundPoint = std::function<void (Point, const std::function<void()>& atPoint)>;

class Session
{
public:
    // The point at which the calls meanwhile start; none when there are no
    // such calls, for then no thread would ever answer.
    Session (Watch& watchToUse, std::optional<Point> concurrentFromPoint, AroundPoint aroundEachPoint)
        : watch (watchToUse), concurrentFrom (concurrentFromPoint), aroundPoint (std::move (aroundEachPoint))
    {
        processor.onStatePointForTesting = [this] (Point point)
        {
            if (aroundPoint)
                aroundPoint (point, [this, point] { atPoint (point); });
            else
                atPoint (point);
        };
    }

    ~Session() { processor.onStatePointForTesting = nullptr; }

    void perform (Record& record)
    {
        const auto& call = record.call;
        const auto bytes = call.kind == CallKind::restore ? bytesOf (call) : juce::MemoryBlock();
        juce::MemoryBlock saved;
        static const char noBytes = 0;
        std::string error;
        float gestureFrom = 0.0f;

        if (call.kind == CallKind::restore)
        {
            const std::lock_guard lock (givenMutex);
            given.push_back (bytes);
        }

        {
            const std::lock_guard lock (watch.records);
            record.ran = true;
            record.began = clock.fetch_add (1);
        }

        switch (call.kind)
        {
            case CallKind::restore:
                processor.setStateInformation (bytes.isEmpty() ? &noBytes : bytes.getData(), static_cast<int> (bytes.getSize()));
                break;
            case CallKind::hostRate:
                state_testing::setRate (processor, call.rate);
                break;
            case CallKind::save:
                processor.getStateInformation (saved);
                break;
            case CallKind::presetLoad:
                PresetManager().loadPreset (processor, undoManager, call.name);
                break;
            case CallKind::presetSave:
                error = PresetManager().saveUserPreset (processor, undoManager, call.name).toStdString();
                break;
            case CallKind::gesture:
                // What the main screen does when a drag on the knob ends. The
                // drag's own steps set the rate as the host's rate does, and
                // the message thread's host rate calls stand for them.
                gestureFrom = processor.rateParameter->get();
                undoManager.beginNewTransaction ("Rate Change");
                undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, gestureFrom, call.rate).release());
                processor.cacheInternalState();
                break;
            case CallKind::undo:
                undoManager.undo();
                processor.cacheInternalState();
                break;
            case CallKind::redo:
                undoManager.redo();
                processor.cacheInternalState();
                break;
            case CallKind::pumpMessages:
                runPostedMessages();
                break;
        }

        const auto ended = clock.fetch_add (1);
        std::optional<Observed> observed;

        if (call.kind == CallKind::save)
        {
            observed = readState (saved);

            const std::lock_guard lock (givenMutex);
            observed->givenBack = ! saved.isEmpty() && std::find (given.begin(), given.end(), saved) != given.end();
        }

        if (call.kind == CallKind::presetSave)
        {
            const auto file = PresetManager().getPresetFile (call.name, PresetManager::userKind);
            observed = readState (file);
            file.deleteFile();
        }

        const std::lock_guard lock (watch.records);
        record.ended = ended;
        record.observed = std::move (observed);
        record.error = std::move (error);
        record.gestureFrom = gestureFrom;
    }

    void performOn (Side side, Record& record)
    {
        if (side == Side::message)
            perform (record);
        else
            Worker (watch, watch.nameOf (record), [this, &record] { perform (record); }).finish();
    }

    // Messages run in the order they were posted: once a message posted now
    // has run, every message posted before it has run too.
    void runPostedMessages()
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { ran->store (true); });

        if (! testing_support::pumpUntil ([ran] { return ran->load(); }, static_cast<int> (patience.count())))
            watch.giveUp ("the posted messages did not run within " + std::to_string (patience.count()) + " ms");
    }

    PluginProcessor processor;
    juce::UndoManager undoManager { 30000, 30 };
    std::atomic<int> clock { 0 };
    std::atomic<bool> startConcurrentCalls { false };
    std::atomic<bool> concurrentCallsStarted { false };

private:
    void atPoint (Point point)
    {
        // The calls meanwhile are under way before this one goes on.
        if (point == concurrentFrom && juce::MessageManager::existsAndIsCurrentThread() && ! startConcurrentCalls.exchange (true))
        {
            const auto giveUp = std::chrono::steady_clock::now() + patience;

            while (! concurrentCallsStarted.load())
            {
                if (std::chrono::steady_clock::now() > giveUp)
                    watch.giveUp ("the second host thread did not start its calls within " + std::to_string (patience.count()) + " ms");

                std::this_thread::yield();
            }
        }

        if (auto* hold = holdHere)
            hold->reach (point);
    }

    Watch& watch;
    const std::optional<Point> concurrentFrom;
    const AroundPoint aroundPoint;
    std::mutex givenMutex;
    std::vector<juce::MemoryBlock> given; // every restore's bytes so far
};

Record recordOf (Call call, std::string thread, std::string note = {})
{
    Record record;
    record.call = std::move (call);
    record.thread = std::move (thread);
    record.note = std::move (note);
    return record;
}

// Makes the history of a plan. A history that gets stuck does not come back:
// it is printed and the run ends (see Watch).
History run (const Plan& plan, const AroundPoint& aroundPoint = {})
{
    History history;
    std::vector<size_t> callIndex; // per step, the record of its call; the held call's record follows it

    // Every record has its place before any thread starts, and each is
    // written by the one thread that makes its call.
    for (size_t i = 0; i < plan.steps.size(); ++i)
    {
        const auto& step = plan.steps[i];
        callIndex.push_back (history.calls.size());
        history.calls.push_back (recordOf (step.call, step.side == Side::message ? "M" : "H1"));

        if (step.hold.has_value())
        {
            const auto& hold = *step.hold;
            auto held = recordOf (hold.call, hold.side == Side::message ? "M" : (step.side == Side::host ? "H2" : "H1"),
                                  "held by #" + std::to_string (callIndex.back() + 1) + " at " + pointName (hold.point)
                                      + (hold.nth > 1 ? ", reached " + std::to_string (hold.nth) + " times" : std::string()));
            history.calls.push_back (held);
        }
    }

    const auto firstConcurrent = history.calls.size();

    const auto meanwhile = plan.concurrentFrom.has_value() ? "meanwhile, from the first " + pointName (*plan.concurrentFrom) + " on"
                                                           : std::string ("meanwhile");

    for (const auto& call : plan.concurrent)
        history.calls.push_back (recordOf (call, "H2", meanwhile));

    const auto closingSaves = history.calls.size();
    history.calls.push_back (recordOf (save(), "M", "after every message ran"));
    history.calls.push_back (recordOf (save(), "H1", "after every message ran"));

    Watch watch (history, plan.origin);
    Session session (watch, plan.concurrent.empty() ? std::nullopt : plan.concurrentFrom, aroundPoint);
    std::optional<Worker> concurrent;

    if (! plan.concurrent.empty())
    {
        concurrent.emplace (watch, "H2's calls meanwhile", [&] {
            const auto giveUp = std::chrono::steady_clock::now() + patience;

            while (! session.startConcurrentCalls.load())
            {
                if (std::chrono::steady_clock::now() > giveUp)
                    watch.giveUp ("the message thread did not let H2 start its calls within " + std::to_string (patience.count()) + " ms");

                std::this_thread::yield();
            }

            session.concurrentCallsStarted.store (true);

            for (size_t i = 0; i < plan.concurrent.size(); ++i)
                session.perform (history.calls[firstConcurrent + i]);
        });
    }

    if (! plan.concurrentFrom.has_value())
        session.startConcurrentCalls.store (true);

    for (size_t i = 0; i < plan.steps.size(); ++i)
    {
        const auto& step = plan.steps[i];
        auto& record = history.calls[callIndex[i]];

        if (! step.hold.has_value())
        {
            session.performOn (step.side, record);
            continue;
        }

        HoldRun hold { watch, *step.hold, record, history.calls[callIndex[i] + 1], [&session] (Record& held) { session.perform (held); } };

        if (step.side == Side::message)
        {
            holdHere = &hold;
            session.perform (record);
            holdHere = nullptr;
            continue;
        }

        Worker holder (watch, watch.nameOf (record), [&] {
            holdHere = &hold;
            session.perform (record);
            holdHere = nullptr;
            hold.finishHolder();
        });

        if (step.hold->side == Side::message)
            hold.runHeldMessageCall();

        holder.finish();
    }

    if (concurrent.has_value())
    {
        session.startConcurrentCalls.store (true);
        concurrent->finish();
    }

    // Messages posted while messages run are queued behind the marker.
    for (int i = 0; i < 3; ++i)
        session.runPostedMessages();

    session.perform (history.calls[closingSaves]);
    session.performOn (Side::host, history.calls[closingSaves + 1]);
    watch.stop();

    auto& processor = session.processor;
    const auto preset = processor.getPresetState();
    history.final = { true, processor.rateParameter->get(), preset.isDirty(), preset.getName().toStdString() };
    return history;
}

//==============================================================================
// Random histories: a handful of calls, some holding others at their points,
// sometimes with a second host thread going on meanwhile.
class PlanMaker
{
public:
    explicit PlanMaker (std::uint32_t seedToUse) : seed (seedToUse), random (seed), rates (ratePool)
    {
        std::shuffle (rates.begin(), rates.end(), random);
    }

    Plan make()
    {
        Plan plan;
        plan.origin = "VONTA_STATE_HISTORY_SEED=" + std::to_string (seed) + " VONTA_STATE_HISTORIES=1";
        auto budget = between (2, 7);
        auto startMeanwhileAtAPoint = false;

        if (budget >= 3 && chance (0.2))
        {
            const auto count = between (1, 2);

            for (int i = 0; i < count; ++i)
                plan.concurrent.push_back (hostCall());

            budget -= count;
            startMeanwhileAtAPoint = chance (0.5);
        }

        // Messages of host threads' restores that no pump has run yet. Those
        // posted while a pump runs may run in it or in the next, so they do
        // not count.
        int posted = 0;
        const auto countPosted = [&posted] (Side side, const Call& call) { posted += postsARestore (side, call) ? 1 : 0; };

        // The points the message thread reaches, where the calls meanwhile may start.
        std::vector<Point> messageThreadPoints;
        const auto notePoint = [&messageThreadPoints] (Side side, const Call& call)
        {
            if (const auto point = pointReached (side, call); point.has_value() && side == Side::message)
                messageThreadPoints.push_back (*point);
        };

        for (int calls = 0; calls < budget;)
        {
            if (chance (posted > 0 ? 0.35 : 0.1))
            {
                auto pump = onMessageThread (pumpMessages());

                if (posted > 0)
                {
                    messageThreadPoints.push_back (Point::deferredApply);

                    if (chance (0.6))
                    {
                        pump.hold = holdingHostCall (Point::deferredApply, hostCall());
                        pump.hold->nth = posted > 1 && chance (0.3) ? 2 : 1;
                        ++calls;
                    }
                }

                posted = 0;
                plan.steps.push_back (pump);
                continue;
            }

            auto step = chance (0.3) ? onHostThread (hostCall()) : onMessageThread (messageCall());
            countPosted (step.side, step.call);
            notePoint (step.side, step.call);
            ++calls;

            if (calls < budget && chance (0.6))
            {
                step.hold = holdFor (step, ! plan.concurrent.empty());

                if (step.hold.has_value())
                {
                    countPosted (step.hold->side, step.hold->call);
                    notePoint (step.hold->side, step.hold->call);
                    ++calls;
                }
            }

            plan.steps.push_back (step);
        }

        if (startMeanwhileAtAPoint && ! messageThreadPoints.empty())
            plan.concurrentFrom = messageThreadPoints[static_cast<size_t> (between (0, static_cast<int> (messageThreadPoints.size()) - 1))];

        return plan;
    }

private:
    bool chance (double p) { return std::bernoulli_distribution (p) (random); }
    int between (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    float freshRate() { return rates[next++ % rates.size()]; }

    Call restoreCall()
    {
        static const std::vector<std::pair<BlobKind, int>> weights {
            { BlobKind::wholeState, 40 }, { BlobKind::withoutRate, 10 }, { BlobKind::nanRate, 7 }, { BlobKind::textBetweenElements, 7 },
            { BlobKind::zeroLength, 8 }, { BlobKind::notXml, 7 }, { BlobKind::onlyParameterState, 8 }, { BlobKind::otherRoot, 6 },
            { BlobKind::withoutPresetTree, 7 },
        };

        auto pick = between (1, 100);
        auto kind = BlobKind::wholeState;

        for (const auto& [candidate, weight] : weights)
            if ((pick -= weight) <= 0)
            {
                kind = candidate;
                break;
            }

        // Now and then a rate outside the range, which the parameter clamps.
        const auto rate = chance (0.05) ? 400.0f : freshRate();
        return restoreOf (kind, rate, chance (0.5), "B" + std::to_string (++restores));
    }

    Call hostCall()
    {
        const auto pick = between (1, 100);

        if (pick <= 55)
            return restoreCall();

        if (pick <= 75)
            return hostRate (chance (0.05) ? 50000.0f : freshRate());

        return save();
    }

    Call messageCall()
    {
        const auto pick = between (1, 100);

        if (pick <= 20) return restoreCall();
        if (pick <= 32) return save();
        if (pick <= 38) return hostRate (freshRate());
        if (pick <= 52) return presetLoad (presetFiles[static_cast<size_t> (between (0, 2))]);
        if (pick <= 66) return presetSave ("S" + std::to_string (++presetSaves));
        if (pick <= 84) return gesture (freshRate());
        if (pick <= 94) return undo();
        return redo();
    }

    // Whether a call is a restore from a host thread that leaves a message
    // for the message thread: one whose blob holds both halves of a state.
    static bool postsARestore (Side side, const Call& call)
    {
        if (side != Side::host || call.kind != CallKind::restore)
            return false;

        switch (call.blob)
        {
            case BlobKind::wholeState:
            case BlobKind::withoutRate:
            case BlobKind::nanRate:
            case BlobKind::textBetweenElements:
            case BlobKind::withoutPresetTree:
                return true;
            case BlobKind::zeroLength:
            case BlobKind::notXml:
            case BlobKind::onlyParameterState:
            case BlobKind::otherRoot:
                break;
        }

        return false;
    }

    // The point that a call of this kind, on this thread, reaches for sure,
    // once. A host thread's restore reaches none; one on the message thread
    // reaches its point only when its bytes are XML.
    static std::optional<Point> pointReached (Side side, const Call& call)
    {
        switch (call.kind)
        {
            case CallKind::restore:
                if (side == Side::host || call.blob == BlobKind::zeroLength || call.blob == BlobKind::notXml)
                    return std::nullopt;

                return Point::restoreRead;
            case CallKind::save: return Point::saveRead;
            case CallKind::presetLoad: return Point::presetLoadRead;
            case CallKind::presetSave: return Point::presetSaveWrite;
            case CallKind::pumpMessages: // how often depends on what was posted before
            case CallKind::hostRate:
            case CallKind::gesture:
            case CallKind::undo:
            case CallKind::redo: break;
        }

        return std::nullopt;
    }

    // Only at a point the call reaches: a hold that never comes to pass
    // would leave the history without the very overlap it was made for.
    std::optional<Hold> holdFor (const PlanStep& step, bool secondHostThreadBusy)
    {
        const auto point = pointReached (step.side, step.call);

        if (! point.has_value())
            return std::nullopt;

        Hold hold;
        hold.point = *point;
        // A host thread may hold a message call or, when the second host
        // thread is free, a call of that thread.
        if (step.side == Side::message)
            hold.side = Side::host;
        else
            hold.side = secondHostThreadBusy || chance (0.5) ? Side::message : Side::host;

        hold.call = hold.side == Side::message ? messageCall() : hostCall();
        return hold;
    }

    std::uint32_t seed;
    std::mt19937 random;
    std::vector<float> rates;
    size_t next = 0;
    int restores = 0;
    int presetSaves = 0;
};

//==============================================================================
struct Outcome
{
    History history;
    Verdict verdict;
};

// A history with a second host thread going on meanwhile comes out in
// different ways from run to run, so it is given a few runs.
std::optional<Outcome> failingRun (const Plan& plan, int runs)
{
    for (int i = 0; i < (plan.concurrent.empty() ? 1 : runs); ++i)
    {
        auto history = run (plan);
        auto verdict = check (history);

        if (! verdict.explained)
            return Outcome { std::move (history), std::move (verdict) };
    }

    return std::nullopt;
}

// Takes away calls, holds and the second host thread's calls for as long as
// the history still fails.
Outcome shrink (Plan plan, Outcome outcome)
{
    // Should a smaller history get stuck, its report names where it came from.
    plan.origin = "a smaller history tried while taking down " + (plan.origin.empty() ? std::string ("a failing one") : plan.origin);

    for (bool smaller = true; smaller;)
    {
        smaller = false;
        std::vector<Plan> candidates;

        for (size_t i = 0; i < plan.steps.size(); ++i)
        {
            auto without = plan;
            without.steps.erase (without.steps.begin() + static_cast<std::ptrdiff_t> (i));
            candidates.push_back (without);

            if (plan.steps[i].hold.has_value())
            {
                auto unheld = plan;
                unheld.steps[i].hold.reset();
                candidates.push_back (unheld);
            }
        }

        for (size_t i = 0; i < plan.concurrent.size(); ++i)
        {
            auto without = plan;
            without.concurrent.erase (without.concurrent.begin() + static_cast<std::ptrdiff_t> (i));

            if (without.concurrent.empty())
                without.concurrentFrom.reset();

            candidates.push_back (without);
        }

        for (const auto& candidate : candidates)
        {
            if (auto failed = failingRun (candidate, 5))
            {
                plan = candidate;
                outcome = std::move (*failed);
                smaller = true;
                break;
            }
        }
    }

    return outcome;
}

int fromEnvironment (const char* name, int fallback)
{
    if (const char* text = std::getenv (name))
        return std::atoi (text);

    return fallback;
}

// A faulty processor, as a test of the checker builds it around the real one:
// a lock held across one point and taken at another, as a processor would that
// held a lock of its own across the read of a save and took it again in a
// restore.
AroundPoint lockHeldAcross (Point across, Point takenAt)
{
    auto lock = std::make_shared<std::mutex>();

    return [lock, across, takenAt] (Point point, const std::function<void()>& atPoint)
    {
        if (point == across)
        {
            const std::lock_guard held (*lock);
            atPoint();
            return;
        }

        if (point == takenAt)
        {
            // Waits while another call holds it across its point.
            const std::lock_guard taken (*lock);
        }

        atPoint();
    };
}

// Points TMPDIR at a folder of its own for as long as it lives, and deletes
// the folder with whatever was left in it.
class TemporaryFolderForChildren
{
public:
    TemporaryFolderForChildren()
    {
        if (const char* current = std::getenv ("TMPDIR"))
            previous = current;

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vonta-children-" + juce::Uuid().toString());
        folder.createDirectory();
        ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryFolderForChildren()
    {
        if (previous.has_value())
            ::setenv ("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");

        folder.deleteRecursively();
    }

private:
    std::optional<std::string> previous;
    juce::File folder;
};

class StateHistoryTest : public TemporaryHomeTest
{
protected:
    void SetUp() override
    {
        for (const auto& preset : presetFiles)
            ASSERT_EQ (PresetManager().savePreset (preset.name, juce::ValueTree::fromXml (stateXml (preset.rate, false, preset.name)),
                                                   PresetManager::userKind),
                       juce::String());
    }
};

//==============================================================================
// Hand-made records, to show that the checker tells apart what some order
// explains from what none does.
Record made (Call call, int began, int ended, std::optional<Observed> observed = {})
{
    auto record = recordOf (std::move (call), "M");
    record.ran = true;
    record.began = began;
    record.ended = ended;
    record.observed = std::move (observed);
    return record;
}

Observed state (float rate, bool dirty, std::string name) { return { true, rate, dirty, std::move (name) }; }

Record madeGesture (float from, float to, int began, int ended)
{
    auto record = made (gesture (to), began, ended);
    record.gestureFrom = from;
    return record;
}

// A hand-made history, and whether some order explains it.
struct CheckerCase
{
    const char* name;
    std::vector<Record> calls;
    Observed final;
    bool explained;
};

void expectVerdicts (const std::vector<CheckerCase>& cases)
{
    for (const auto& c : cases)
    {
        History history;
        history.calls = c.calls;
        history.final = c.final;
        EXPECT_EQ (check (history).explained, c.explained) << c.name << "\n" << describe (history);
    }
}
} // namespace

TEST (StateHistoryCheckerTest, AcceptsOnlyWhatSomeOrderRespectingRealTimeExplains)
{
    const auto restoreB = restoreOf (BlobKind::wholeState, 2000.0f, true, "B");
    const auto initial = state (36000.0f, false, "Default Preset");

    const std::vector<CheckerCase> cases {
        { "a save after a restore returns the restored state",
          { made (restoreB, 0, 1), made (save(), 2, 3, state (2000.0f, true, "B")) }, state (2000.0f, true, "B"), true },
        { "a save after a restore cannot return the state before it",
          { made (restoreB, 0, 1), made (save(), 2, 3, initial) }, state (2000.0f, true, "B"), false },
        { "a save overlapping a restore may return the state before it",
          { made (restoreB, 0, 3), made (save(), 1, 2, initial) }, state (2000.0f, true, "B"), true },
        { "no order gives a save the rate of one state and the name of another",
          { made (restoreB, 0, 3), made (save(), 1, 2, state (2000.0f, false, "Default Preset")) }, state (2000.0f, true, "B"), false },
        { "a restore without a rate keeps the rate",
          { made (hostRate (1200.0f), 0, 1), made (restoreOf (BlobKind::withoutRate, 0.0f, false, "B"), 2, 3) },
          state (1200.0f, false, "B"), true },
        { "a restore without a preset tree sets the rate and keeps the preset state it finds",
          { made (restoreB, 0, 1), made (restoreOf (BlobKind::withoutPresetTree, 3000.0f), 2, 3), made (save(), 4, 5, state (3000.0f, true, "B")) },
          state (3000.0f, true, "B"), true },
        { "a restore without a preset tree does not bring back the preset state from before the restore it follows",
          { made (restoreB, 0, 1), made (restoreOf (BlobKind::withoutPresetTree, 3000.0f), 2, 3),
            made (save(), 4, 5, state (3000.0f, false, "Default Preset")) },
          state (3000.0f, true, "B"), false },
        { "a blob that restores nothing changes nothing",
          { made (restoreB, 0, 1), made (restoreOf (BlobKind::onlyParameterState, 5000.0f), 2, 3) }, state (5000.0f, true, "B"), false },
        { "undo brings back the rate and the preset state from before the gesture",
          { madeGesture (36000.0f, 8000.0f, 0, 1), made (undo(), 2, 3) }, initial, true },
        { "a preset load leaves nothing to undo",
          { madeGesture (36000.0f, 8000.0f, 0, 1), made (presetLoad (presetFiles[0]), 2, 3), made (undo(), 4, 5) },
          initial, false },
        { "a preset save writes the rate of its instant under its own name",
          { made (hostRate (1200.0f), 0, 1), made (presetSave ("S"), 2, 3, state (1200.0f, false, "S")) },
          state (1200.0f, false, "S"), true },
        { "the final state must be the last call's",
          { made (hostRate (1200.0f), 0, 1), made (hostRate (3000.0f), 2, 3) }, state (1200.0f, false, "Default Preset"), false },
    };

    expectVerdicts (cases);
}

// A save is read as it is: a rate that the parameter could never hold must
// not pass for the live rate it would be clamped to. Only the host's own bytes,
// handed back as they came, count as the restore of them would read them.
TEST (StateHistoryCheckerTest, ASavedRateCountsAsTheSaveHoldsIt)
{
    const auto restore400 = restoreOf (BlobKind::wholeState, 400.0f, false, "B");
    const auto bytesHolding400 = readState (bytesOf (restore400));
    auto givenBack400 = bytesHolding400;
    givenBack400.givenBack = true;

    const std::vector<CheckerCase> cases {
        { "a save that the processor wrote with a rate below the range",
          { made (restore400, 0, 1), made (save(), 2, 3, bytesHolding400) }, state (700.0f, false, "B"), false },
        { "the host's own blob with a rate below the range, handed back as it came",
          { made (restore400, 0, 1), made (save(), 2, 3, givenBack400) }, state (700.0f, false, "B"), true },
        { "the host's own blob handed back once the rate moved on",
          { made (restore400, 0, 1), made (hostRate (2000.0f), 2, 3), made (save(), 4, 5, givenBack400) },
          state (2000.0f, false, "B"), false },
    };

    expectVerdicts (cases);
}

// Every way a blob can fall short of a whole state, and the whole state, comes
// up among the restores of random histories; a kind that never comes up is a
// kind of restore that no random history tries.
TEST (StateHistoryCheckerTest, RandomHistoriesRestoreEveryShapeOfBlob)
{
    const auto shapeOf = [] (const juce::MemoryBlock& bytes) -> std::string
    {
        if (bytes.isEmpty())
            return "no bytes";

        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));

        if (xml == nullptr)
            return "no XML";

        if (! xml->hasTagName ("PLUGINSTATE"))
            return "another root";

        const auto* internal = xml->getChildByName ("InternalState");

        if (internal == nullptr)
            return "no InternalState";

        if (internal->getChildByName ("PresetTree") == nullptr)
            return "an InternalState without a PresetTree";

        const auto* parameters = xml->getChildByName ("ParameterState");
        const auto* vaZe = parameters != nullptr ? parameters->getChildByName ("VaZeTree") : nullptr;

        if (vaZe == nullptr || ! vaZe->hasAttribute ("rateHz"))
            return "no rate";

        if (! std::isfinite (std::strtod (vaZe->getStringAttribute ("rateHz").toRawUTF8(), nullptr)))
            return "a rate that is no number";

        for (const auto* child : xml->getChildIterator())
            if (child->isTextElement())
                return "text between elements";

        return "a whole state";
    };

    std::set<std::string> seen;
    const auto note = [&] (const Call& call)
    {
        if (call.kind == CallKind::restore)
            seen.insert (shapeOf (bytesOf (call)));
    };

    for (std::uint32_t seed = 1; seed <= 2000; ++seed)
    {
        const auto plan = PlanMaker (seed).make();

        for (const auto& step : plan.steps)
        {
            note (step.call);

            if (step.hold.has_value())
                note (step.hold->call);
        }

        for (const auto& call : plan.concurrent)
            note (call);
    }

    const std::set<std::string> everyShape { "no bytes", "no XML", "another root", "no InternalState", "an InternalState without a PresetTree",
                                             "no rate", "a rate that is no number", "text between elements", "a whole state" };

    for (const auto& shape : everyShape)
        EXPECT_EQ (seen.count (shape), 1u) << "no random restore gives " << shape;
}

// Shrinking tries the history without the second host thread's calls, and
// that history has no thread to wait for at the point they started from.
TEST_F (StateHistoryTest, ShrinkingAHistoryWithCallsMeanwhileComesToAnEnd)
{
    const Plan plan { { onMessageThread (save()) }, { save() }, Point::saveRead };
    auto made = run (plan);
    auto verdict = check (made);
    ASSERT_TRUE (verdict.explained) << describe (made) << verdict.closest;

    const auto shrunk = shrink (plan, Outcome { made, verdict });

    // Nothing smaller fails, so the history comes back as it was given.
    EXPECT_EQ (shrunk.history.calls.size(), made.calls.size()) << describe (shrunk.history);
}

// The histories in which state calls were seen to break, each as small as it
// was found. A host thread's call that waits at a point runs there and then.
TEST_F (StateHistoryTest, EveryHistoryOfAFaultFoundIsExplainedBySomeOneAtATimeOrder)
{
    struct Named
    {
        std::string name;
        Plan plan;
        int runs; // a history with calls made truly at once is tried a few times
    };

    const auto& p1 = presetFiles[0];
    const auto whole = [] (float rate, const char* name) { return restoreOf (BlobKind::wholeState, rate, false, name); };
    const auto withoutRate = [] (const char* name) { return restoreOf (BlobKind::withoutRate, 0.0f, false, name); };

    const std::vector<Named> table {
        { "A preset save throws away what the host did while the file was being written: H sets 1200 Hz while M saves \"S6\"",
          { { onMessageThread (presetSave ("S6"), holdingHostCall (Point::presetSaveWrite, hostRate (1200.0f))) } }, 1 },
        { "A preset save throws away what the host did while the file was being written: H restores 1500 Hz \"B1\" while M saves \"S3\"",
          { { onMessageThread (presetSave ("S3"), holdingHostCall (Point::presetSaveWrite, whole (1500.0f, "B1"))) } }, 1 },
        { "A save mixes two states: M loads P1 (5000 Hz) while H saves",
          { { onMessageThread (presetLoad (p1)) }, std::vector<Call> (5, save()), Point::presetLoadRead },
          20 },
        { "A save mixes two states: H restores 2500 Hz \"B2\" while H saves on another thread",
          { { onHostThread (save(), holdingHostCall (Point::saveRead, whole (2500.0f, "B2"))) } }, 1 },
        { "A save mixes two states: with a rate-less \"B\" pending, H saves while M loads P1",
          { { onHostThread (withoutRate ("B")), onHostThread (save(), holdingMessageCall (Point::saveRead, presetLoad (p1))) } }, 1 },
        { "A save mixes two states: with \"B3\" pending, M saves while H restores 14,000 Hz \"B5\"",
          { { onHostThread (withoutRate ("B3")), onMessageThread (save(), holdingHostCall (Point::saveRead, whole (14000.0f, "B5"))) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: M restores 2000 Hz \"M\" while H gives an empty blob",
          { { onMessageThread (whole (2000.0f, "M"), holdingHostCall (Point::restoreRead, restoreOf (BlobKind::zeroLength))) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: M restores 2000 Hz \"M\" while H gives a non-state blob",
          { { onMessageThread (whole (2000.0f, "M"), holdingHostCall (Point::restoreRead, restoreOf (BlobKind::otherRoot))) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: H restores 1500 Hz \"B1\", then H gives a non-state blob",
          { { onHostThread (whole (1500.0f, "B1")), onHostThread (restoreOf (BlobKind::onlyParameterState, 3000.0f)) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: H restores 1500 Hz \"B1\", then H gives an empty blob",
          { { onHostThread (whole (1500.0f, "B1")), onHostThread (restoreOf (BlobKind::zeroLength)) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: H restores 1500 Hz \"B1\", then M gives an empty blob",
          { { onHostThread (whole (1500.0f, "B1")), onMessageThread (restoreOf (BlobKind::zeroLength)) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: H restores 1500 Hz \"B1\", then M gives a non-state blob",
          { { onHostThread (whole (1500.0f, "B1")), onMessageThread (restoreOf (BlobKind::otherRoot)) } }, 1 },
        { "A restore is lost or cut in half by a blob that restores nothing: H gives a non-state blob, then any save",
          { { onHostThread (restoreOf (BlobKind::notXml)), onHostThread (save()), onMessageThread (save()) } }, 1 },
        { "A restore without a rate loses another restore's rate: M restores 14,000 Hz \"B5\" while H restores a rate-less \"B3\"",
          { { onMessageThread (whole (14000.0f, "B5"), holdingHostCall (Point::restoreRead, withoutRate ("B3"))) } }, 1 },
        { "A restore without a preset tree forgets the preset state of the restore before it: H restores 1500 Hz \"B1\", then 3000 Hz without a preset tree",
          { { onHostThread (whole (1500.0f, "B1")), onHostThread (restoreOf (BlobKind::withoutPresetTree, 3000.0f)), onHostThread (save()) } }, 1 },
        { "A message-thread action drops a restore made before it: H restores 1500 Hz \"B2\", then M moves the knob to 3000 Hz",
          { { onHostThread (whole (1500.0f, "B2")), onMessageThread (gesture (3000.0f)) } }, 1 },
    };

    for (const auto& row : table)
    {
        auto plan = row.plan;
        plan.origin = row.name;

        if (const auto failed = failingRun (plan, row.runs))
        {
            ADD_FAILURE() << row.name << "\nNo one-at-a-time order explains this history:\n"
                          << describe (failed->history) << failed->verdict.closest;
            continue;
        }

        // A hold whose point is never reached would leave the row without its fault.
        const auto history = run (plan);

        for (const auto& record : history.calls)
            EXPECT_TRUE (record.ran) << row.name << ": " << record.note << " never ran\n" << describe (history);
    }
}

// Random histories of a few calls on the message thread and one or two host
// threads. VONTA_STATE_HISTORIES sets how many (a long run takes thousands),
// VONTA_STATE_HISTORY_SEED where they start; history k of a run is the only
// history of a run with seed (seed + k). Every hold is placed at a point its
// holder reaches, so a hold that did not run means the histories no longer
// make the overlaps they were meant to. A history that gets stuck is printed
// at once and ends the run there (see Watch).
TEST_F (StateHistoryTest, RandomHistoriesRunEveryHoldAndAreExplainedBySomeOneAtATimeOrder)
{
    const auto count = fromEnvironment ("VONTA_STATE_HISTORIES", 300);
    const auto seed = static_cast<std::uint32_t> (fromEnvironment ("VONTA_STATE_HISTORY_SEED", 1217));

    int failures = 0;
    std::map<std::string, std::pair<int, int>> heldAtPoint; // calls that ran, calls held there
    int holdsPlaced = 0;
    int holdsRan = 0;
    std::optional<History> droppedHold;
    std::uint32_t droppedHoldSeed = 0;
    std::map<std::string, int> restoresByBlob;
    std::optional<Plan> smallest;
    std::optional<Outcome> smallestOutcome;
    std::uint32_t smallestSeed = 0;

    for (int k = 0; k < count; ++k)
    {
        const auto historySeed = seed + static_cast<std::uint32_t> (k);
        const auto plan = PlanMaker (historySeed).make();
        auto history = run (plan);
        auto verdict = check (history);

        for (const auto& record : history.calls)
        {
            if (record.call.kind == CallKind::restore)
                ++restoresByBlob[blobName (record.call.blob)];

            if (record.note.rfind ("held", 0) != 0)
                continue;

            const auto at = record.note.find (" at ") + 4;
            auto& [ran, held] = heldAtPoint[record.note.substr (at, record.note.find (',', at) - at)];
            ran += record.ran ? 1 : 0;
            ++held;
            holdsRan += record.ran ? 1 : 0;
            ++holdsPlaced;

            if (! record.ran && ! droppedHold.has_value())
            {
                droppedHold = history;
                droppedHoldSeed = historySeed;
            }
        }

        if (verdict.explained)
            continue;

        ++failures;

        if (! smallest.has_value() || plan.size() < smallest->size())
        {
            smallest = plan;
            smallestOutcome = Outcome { std::move (history), std::move (verdict) };
            smallestSeed = historySeed;
        }
    }

    std::cout << "[ histories ] " << count << " from seed " << seed << ": " << failures << " unexplained; holds that ran: "
              << holdsRan << " of " << holdsPlaced << " (";

    for (const auto& [point, ranAndHeld] : heldAtPoint)
        std::cout << (point == heldAtPoint.begin()->first ? "" : ", ") << point << ' ' << ranAndHeld.first << '/' << ranAndHeld.second;

    std::cout << "); restores by blob:";

    for (const auto& [blob, restores] : restoresByBlob)
        std::cout << ' ' << blob << ' ' << restores;

    std::cout << std::endl;

    if (droppedHold.has_value())
        ADD_FAILURE() << holdsPlaced - holdsRan << " of " << holdsPlaced << " held calls never ran. The first (VONTA_STATE_HISTORY_SEED="
                      << droppedHoldSeed << " VONTA_STATE_HISTORIES=1):\n"
                      << describe (*droppedHold);

    if (failures == 0)
        return;

    std::ostringstream report;
    report << failures << " of " << count << " histories are explained by no one-at-a-time order of their calls.\n"
           << "The smallest, as made (VONTA_STATE_HISTORY_SEED=" << smallestSeed << " VONTA_STATE_HISTORIES=1):\n"
           << describe (smallestOutcome->history) << smallestOutcome->verdict.closest << '\n';

    const auto shrunk = shrink (*smallest, *smallestOutcome);
    const auto ranIn = [] (const History& history)
    { return std::count_if (history.calls.begin(), history.calls.end(), [] (const Record& r) { return r.ran; }); };

    if (ranIn (shrunk.history) < ranIn (smallestOutcome->history))
        report << "\nTaken down to what still fails:\n" << describe (shrunk.history) << shrunk.verdict.closest << '\n';

    ADD_FAILURE() << report.str();
}

// A processor that holds a lock across a point, where another call of the
// history then waits for that lock, makes a history whose threads wait for
// each other for good. The checker prints that history as soon as its patience
// runs out and ends the test program with a failure, rather than hanging until
// the test's timeout. Each history runs in a child process of its own (a death
// test) with half a second of patience; should the checker wait for good after
// all, an alarm ends the child and the test fails rather than hangs.
TEST (StateHistoryStuckTest, AStuckHistoryIsPrintedWithinPatienceAndEndsTheTestProgram)
{
    // The child runs this test program afresh, up to its own history, rather
    // than as a fork of a process that has threads of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    struct StuckCase
    {
        const char* name;
        Plan plan;
        Point takenAt; // the lock is held across saveRead and taken here
        std::string holder;
        std::string held;
        std::string stuck; // the first words of what the report says it got stuck on
    };

    const std::vector<StuckCase> cases {
        { "the message thread's save holds a host thread's save, which waits for the lock",
          { { onMessageThread (save(), holdingHostCall (Point::saveRead, save())) } }, Point::saveRead,
          "  #1 M [0..-1] save: never returned\n", "  #2 H1 [1..-1] (held by #1 at saveRead) save: never returned\n",
          "  stuck: #2 H1 save did not return within 500 ms\n" },
        { "a host thread's save holds another host thread's save, which waits for the lock",
          { { onHostThread (save(), holdingHostCall (Point::saveRead, save())) } }, Point::saveRead,
          "  #1 H1 [0..-1] save: never returned\n", "  #2 H2 [1..-1] (held by #1 at saveRead) save: never returned\n",
          "  stuck: #" }, // the message thread waits for #1 and #1 for #2: either may give up first
        { "a host thread's save holds a restore on the message thread, which waits for the lock",
          { { onHostThread (save(), holdingMessageCall (Point::saveRead, restoreOf (BlobKind::wholeState, 2000.0f, false, "B"))) } },
          Point::restoreRead, "  #1 H1 [0..-1] save: never returned\n",
          "  #2 M [1..-1] (held by #1 at saveRead) restore 2000 Hz clean \"B\": never returned\n",
          "  stuck: #2 M restore 2000 Hz clean \"B\", which #1 H1 save waits for at saveRead, did not return within 500 ms\n" },
    };

    // A child that gets stuck ends without deleting its temporary homes.
    const TemporaryFolderForChildren childrensFolder;

    for (const auto& c : cases)
    {
        const auto started = std::chrono::steady_clock::now();

        EXPECT_EXIT (
            {
                patience = std::chrono::milliseconds (500);
                alarm (20);
                run (c.plan, lockHeldAcross (Point::saveRead, c.takenAt));
            },
            testing::ExitedWithCode (stuckExitStatus),
            testing::AllOf (testing::HasSubstr ("A history got stuck:\n" + c.holder + c.held),
                            testing::HasSubstr ("  #3 M [-1..-1] (after every message ran) save: not made, the history stopped first\n"),
                            testing::HasSubstr (c.stuck)))
            << c.name;

        // The child starts, gets stuck and gives up after half a second: far
        // less than the alarm, let alone the test's timeout.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
        EXPECT_LT (took.count(), 10000) << c.name;
    }
}
