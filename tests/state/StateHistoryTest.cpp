#include "StateHistory.h"
#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "core/PresetManager.h"
#include "core/UndoableStateCommand.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cmath>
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

// How long a thread of a history waits for another before the history counts
// as stuck: far beyond what the busiest machine needs, and far below the
// test's own timeout, so that a stuck history fails with its calls printed.
constexpr auto patience = std::chrono::seconds (10);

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
// A call that waits at a point of another one: a host call runs on a thread
// of its own right there, which is joined before the holder goes on; a
// message call runs on the message thread while the holding host thread waits.
struct HoldRun
{
    HoldRun (const Hold& holdToRun, Record& heldRecord, std::function<void (Record&)> performCall)
        : hold (holdToRun), record (heldRecord), perform (std::move (performCall))
    {
    }

    const Hold& hold;
    Record& record;
    std::function<void (Record&)> perform;
    int reached = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool atPoint = false;
    bool released = false;
    bool holderDone = false;
    bool stuck = false;

    void reach (Point point)
    {
        if (point != hold.point || ++reached != hold.nth)
            return;

        if (hold.side == Side::host)
        {
            std::thread held ([this] { perform (record); });
            held.join();
            return;
        }

        std::unique_lock lock (mutex);
        atPoint = true;
        changed.notify_all();

        if (! changed.wait_for (lock, patience, [this] { return released; }))
            stuck = true;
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

            if (! changed.wait_for (lock, patience, [this] { return atPoint || holderDone; }))
                stuck = true;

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

class Session
{
public:
    // The point at which the calls meanwhile start; none when there are no
    // such calls, for then no thread would ever answer.
    explicit Session (std::optional<Point> concurrentFromPoint) : concurrentFrom (concurrentFromPoint)
    {
        processor.onStatePointForTesting = [this] (Point point)
        {
            // The calls meanwhile are under way before this one goes on.
            if (point == concurrentFrom && juce::MessageManager::existsAndIsCurrentThread() && ! startConcurrentCalls.exchange (true))
            {
                const auto giveUp = std::chrono::steady_clock::now() + patience;

                while (! concurrentCallsStarted.load())
                {
                    if (std::chrono::steady_clock::now() > giveUp)
                    {
                        trouble = "the second host thread never started its calls";
                        break;
                    }

                    std::this_thread::yield();
                }
            }

            if (auto* hold = holdHere)
                hold->reach (point);
        };
    }

    ~Session() { processor.onStatePointForTesting = nullptr; }

    void perform (Record& record)
    {
        const auto& call = record.call;
        const auto bytes = call.kind == CallKind::restore ? bytesOf (call) : juce::MemoryBlock();
        juce::MemoryBlock saved;
        static const char noBytes = 0;

        record.ran = true;

        if (call.kind == CallKind::restore)
        {
            const std::lock_guard lock (givenMutex);
            given.push_back (bytes);
        }

        record.began = clock.fetch_add (1);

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
                record.error = PresetManager().saveUserPreset (processor, undoManager, call.name).toStdString();
                break;
            case CallKind::gesture:
                // What the main screen does when a drag on the knob ends. The
                // drag's own steps set the rate as the host's rate does, and
                // the message thread's host rate calls stand for them.
                record.gestureFrom = processor.rateParameter->get();
                undoManager.beginNewTransaction ("Rate Change");
                undoManager.perform (UndoableStateCommand::makeVaZeRateAction (processor, record.gestureFrom, call.rate).release());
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
                if (! state_testing::runPostedMessages())
                    trouble = "the posted messages never ran";
                break;
        }

        record.ended = clock.fetch_add (1);

        if (call.kind == CallKind::save)
        {
            record.observed = readState (saved);

            const std::lock_guard lock (givenMutex);
            record.observed->givenBack = ! saved.isEmpty() && std::find (given.begin(), given.end(), saved) != given.end();
        }

        if (call.kind == CallKind::presetSave)
        {
            const auto file = PresetManager().getPresetFile (call.name, PresetManager::userKind);
            record.observed = readState (file);
            file.deleteFile();
        }
    }

    void performOn (Side side, Record& record)
    {
        if (side == Side::message)
            perform (record);
        else
            state_testing::onHostThread ([&] { perform (record); });
    }

    PluginProcessor processor;
    juce::UndoManager undoManager { 30000, 30 };
    std::atomic<int> clock { 0 };
    const std::optional<Point> concurrentFrom;
    std::atomic<bool> startConcurrentCalls { false };
    std::atomic<bool> concurrentCallsStarted { false };
    std::string trouble; // message thread only

private:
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

History run (const Plan& plan)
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

    Session session (plan.concurrent.empty() ? std::nullopt : plan.concurrentFrom);
    std::thread concurrent;

    if (! plan.concurrent.empty())
    {
        concurrent = std::thread ([&] {
            while (! session.startConcurrentCalls.load())
                std::this_thread::yield();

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

        HoldRun hold { *step.hold, history.calls[callIndex[i] + 1], [&session] (Record& held) { session.perform (held); } };

        if (step.side == Side::message)
        {
            holdHere = &hold;
            session.perform (record);
            holdHere = nullptr;
            continue;
        }

        std::thread holder ([&] {
            holdHere = &hold;
            session.perform (record);
            holdHere = nullptr;
            hold.finishHolder();
        });

        if (step.hold->side == Side::message)
            hold.runHeldMessageCall();

        holder.join();

        if (hold.stuck)
            session.trouble = "#" + std::to_string (callIndex[i] + 1) + " and the call it holds waited for each other for good";
    }

    if (concurrent.joinable())
    {
        session.startConcurrentCalls.store (true);
        concurrent.join();
    }

    // Messages posted while messages run are queued behind the marker.
    for (int i = 0; i < 3; ++i)
        if (! state_testing::runPostedMessages())
            session.trouble = "the posted messages never ran";

    session.perform (history.calls[closingSaves]);
    session.performOn (Side::host, history.calls[closingSaves + 1]);

    auto& processor = session.processor;
    const auto preset = processor.getPresetState();
    history.final = { true, processor.rateParameter->get(), preset.isDirty(), preset.getName().toStdString() };
    history.trouble = session.trouble;
    return history;
}

//==============================================================================
// Random histories: a handful of calls, some holding others at their points,
// sometimes with a second host thread going on meanwhile.
class PlanMaker
{
public:
    explicit PlanMaker (std::uint32_t seed) : random (seed), rates (ratePool)
    {
        std::shuffle (rates.begin(), rates.end(), random);
    }

    Plan make()
    {
        Plan plan;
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
        if (const auto failed = failingRun (row.plan, row.runs))
        {
            ADD_FAILURE() << row.name << "\nNo one-at-a-time order explains this history:\n"
                          << describe (failed->history) << failed->verdict.closest;
            continue;
        }

        // A hold whose point is never reached would leave the row without its fault.
        const auto history = run (row.plan);

        for (const auto& record : history.calls)
            EXPECT_TRUE (record.ran) << row.name << ": " << record.note << " never ran\n" << describe (history);
    }
}

// Random histories of a few calls on the message thread and one or two host
// threads. VONTA_STATE_HISTORIES sets how many (a long run takes thousands),
// VONTA_STATE_HISTORY_SEED where they start; history k of a run is the only
// history of a run with seed (seed + k). Every hold is placed at a point its
// holder reaches, so a hold that did not run means the histories no longer
// make the overlaps they were meant to.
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

    // A history that got stuck is shown as made: taking it down would wait
    // out every stuck candidate.
    if (smallestOutcome->history.trouble.empty())
    {
        const auto shrunk = shrink (*smallest, *smallestOutcome);
        const auto ranIn = [] (const History& history)
        { return std::count_if (history.calls.begin(), history.calls.end(), [] (const Record& r) { return r.ran; }); };

        if (ranIn (shrunk.history) < ranIn (smallestOutcome->history))
            report << "\nTaken down to what still fails:\n" << describe (shrunk.history) << shrunk.verdict.closest << '\n';
    }

    ADD_FAILURE() << report.str();
}
