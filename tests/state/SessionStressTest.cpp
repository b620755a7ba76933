#include "StateTesting.h"

#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace state_testing;
using testing_support::TemporaryHomeTest;

namespace
{
constexpr int hostThreads = 2;
constexpr int epochs = 15;
constexpr int roundsPerEpoch = 10;

struct RestoreRecord
{
    juce::MemoryBlock blob;
    float rate = 0.0f;
    bool dirty = false;
    juce::String name;
    int began = 0;
    int ended = 0;
};

using EpochRecords = std::array<std::vector<RestoreRecord>, hostThreads>;

// The restores that no other restore began after: whichever of them took
// effect last is a correct final state.
std::vector<const RestoreRecord*> possiblyLast (const EpochRecords& records)
{
    std::vector<const RestoreRecord*> result;

    for (const auto& threadRecords : records)
        for (const auto& record : threadRecords)
        {
            bool overtaken = false;

            for (const auto& others : records)
                for (const auto& other : others)
                    overtaken = overtaken || other.began > record.ended;

            if (! overtaken)
                result.push_back (&record);
        }

    return result;
}

class SessionStressTest : public TemporaryHomeTest
{
protected:
    PluginProcessor processor;

    void expectStateOfALastRestore (const EpochRecords& records, int epoch)
    {
        SCOPED_TRACE ("epoch " + std::to_string (epoch));
        const auto liveName = processor.getPresetState().getName();
        const RestoreRecord* last = nullptr;

        for (const auto* candidate : possiblyLast (records))
            if (candidate->name == liveName)
                last = candidate;

        ASSERT_NE (last, nullptr) << "live preset " << liveName << " is not that of a last restore";
        EXPECT_NEAR (processor.rateParameter->get(), last->rate, 0.01f);
        EXPECT_EQ (processor.getPresetState().isDirty(), last->dirty);

        // Nothing is left pending and the cache agrees: a host thread's save
        // is the live state.
        const auto saved = readBlob (saveOnHostThread (processor));
        EXPECT_EQ (saved.name, last->name);
        EXPECT_NEAR (saved.rate, last->rate, 0.01f);
    }
};
} // namespace

// Two host threads save and restore while the audio thread processes and the
// message thread runs the posted restores and saves as well. After each epoch,
// once every call has returned and the queue is drained, the state must be
// that of a restore that no other restore began after.
TEST_F (SessionStressTest, SavesAndRestoresFromEveryThreadLoseNothing)
{
    processor.prepareToPlay (48000.0, 64);

    std::atomic<int> clock { 0 };
    std::atomic<int> arrivals { 0 };
    std::atomic<int> releasedEpochs { 0 };
    std::atomic<int> unreadableSaves { 0 };
    std::atomic<bool> stopAudio { false };
    std::array<EpochRecords, epochs> records;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stopAudio.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });

    std::vector<std::thread> hosts;

    for (int t = 0; t < hostThreads; ++t)
    {
        hosts.emplace_back ([&, t] {
            for (int epoch = 0; epoch < epochs; ++epoch)
            {
                for (int round = 0; round < roundsPerEpoch; ++round)
                {
                    RestoreRecord record;
                    record.rate = 1000.0f + static_cast<float> (t * 15000 + (epoch * roundsPerEpoch + round) * 50);
                    record.dirty = (round % 2) == 0;
                    record.name = "host " + juce::String (t) + " epoch " + juce::String (epoch) + " round " + juce::String (round);
                    record.blob = stateBlob (record.rate, record.dirty, record.name.toStdString());

                    record.began = clock.fetch_add (1);
                    restore (processor, record.blob);
                    record.ended = clock.fetch_add (1);
                    records[static_cast<size_t> (epoch)][static_cast<size_t> (t)].push_back (record);

                    if (! readBlob (save (processor)).valid)
                        unreadableSaves.fetch_add (1);

                    if (round % 4 == t)
                        std::this_thread::yield();
                }

                arrivals.fetch_add (1);

                while (releasedEpochs.load() <= epoch)
                    std::this_thread::yield();
            }
        });
    }

    bool allArrived = true;

    for (int epoch = 0; epoch < epochs && allArrived; ++epoch)
    {
        allArrived = testing_support::pumpUntil ([&] {
            if (! readBlob (save (processor)).valid)
                unreadableSaves.fetch_add (1);

            return arrivals.load() == hostThreads * (epoch + 1);
        }, 60000);

        testing_support::pumpFor (20);

        if (allArrived)
            expectStateOfALastRestore (records[static_cast<size_t> (epoch)], epoch);

        releasedEpochs.store (epoch + 1);
    }

    releasedEpochs.store (epochs);

    for (auto& host : hosts)
        host.join();

    stopAudio.store (true);
    audio.join();

    EXPECT_TRUE (allArrived);
    EXPECT_EQ (unreadableSaves.load(), 0);
}

// Hosts may delete an instance on one of their threads while the message
// thread is still running the restores that it posted: the destructor waits
// for a running one and later ones find no processor.
TEST_F (SessionStressTest, AProcessorDeletedOnAHostThreadWhileItsRestoresRun)
{
    for (int instance = 0; instance < 20; ++instance)
    {
        auto hosted = std::make_unique<PluginProcessor>();
        std::atomic<bool> deleted { false };

        std::thread host ([&] {
            for (int round = 0; round < 20; ++round)
            {
                restore (*hosted, stateBlob (800.0f + static_cast<float> (round), true, "doomed"));
                hosted->cacheInternalState();
                std::this_thread::yield();
            }

            hosted.reset();
            deleted.store (true);
        });

        const auto finished = testing_support::pumpUntil ([&] { return deleted.load(); }, 30000);
        host.join();
        testing_support::pumpFor (5);
        ASSERT_TRUE (finished);
    }
}
