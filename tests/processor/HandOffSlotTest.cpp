#include "processor/HandOffSlot.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Records on which thread it was destroyed, so tests can prove the audio side never destroys.
struct Tracked
{
    explicit Tracked (int v, std::atomic<int>* destroyedOnAudio, const std::thread::id* audioThread)
        : value (v), destroyedOnAudioThread (destroyedOnAudio), audioThreadId (audioThread) {}

    ~Tracked()
    {
        if (audioThreadId != nullptr && std::this_thread::get_id() == *audioThreadId)
            destroyedOnAudioThread->fetch_add (1);
    }

    int value;
    std::atomic<int>* destroyedOnAudioThread;
    const std::thread::id* audioThreadId;
};

std::shared_ptr<Tracked> make (int v) { return std::make_shared<Tracked> (v, nullptr, nullptr); }
} // namespace

TEST (HandOffSlot, TakesThePublishedObjectOnce)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active;
    EXPECT_FALSE (slot.take (active));

    slot.publish (make (7));
    ASSERT_TRUE (slot.take (active));
    ASSERT_NE (active, nullptr);
    EXPECT_EQ (active->value, 7);
    EXPECT_FALSE (slot.take (active));
    EXPECT_EQ (active->value, 7);
}

TEST (HandOffSlot, LastPublicationBeforeATakeWins)
{
    HandOffSlot<Tracked> slot;
    auto first = make (1);
    std::weak_ptr<Tracked> firstWatch = first;
    slot.publish (std::move (first));
    slot.publish (make (2));
    EXPECT_TRUE (firstWatch.expired()); // dropped on the publishing thread, never heard

    std::shared_ptr<Tracked> active;
    ASSERT_TRUE (slot.take (active));
    EXPECT_EQ (active->value, 2);
}

TEST (HandOffSlot, ReplacedObjectLivesUntilTheMessageThreadReleasesIt)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active = make (1);
    std::weak_ptr<Tracked> oldWatch = active;

    slot.publish (make (2));
    ASSERT_TRUE (slot.take (active));
    EXPECT_FALSE (oldWatch.expired());

    slot.releaseRetired();
    EXPECT_TRUE (oldWatch.expired());
}

TEST (HandOffSlot, EmptyPublicationClearsTheActiveObject)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active = make (1);
    slot.publish (nullptr);
    ASSERT_TRUE (slot.take (active));
    EXPECT_EQ (active, nullptr);
}

TEST (HandOffSlot, WithdrawDropsAnUntakenChoiceAndKeepsTheActiveOne)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active = make (1);
    slot.publish (make (2));
    slot.withdraw();
    EXPECT_FALSE (slot.take (active));
    EXPECT_EQ (active->value, 1);
}

TEST (HandOffSlot, TakingAllocatesNothing)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active = make (1);
    slot.publish (make (2));

    test_support::AllocationCounter counter;
    const bool taken = slot.take (active);
    const bool takenAgain = slot.take (active);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (taken);
    EXPECT_FALSE (takenAgain);
}

// Run under ThreadSanitizer in its own configuration: a publisher and a taker hammer one slot.
TEST (HandOffSlot, ConcurrentPublishAndTakeNeverDestroyOnTheAudioThread)
{
    constexpr int publications = 20000;
    HandOffSlot<Tracked> slot;
    std::atomic<int> destroyedOnAudio { 0 };
    std::atomic<bool> publisherDone { false };
    std::thread::id audioId;
    std::atomic<bool> audioIdReady { false };
    std::shared_ptr<Tracked> finalActive;

    std::thread audio ([&] {
        audioId = std::this_thread::get_id();
        audioIdReady.store (true, std::memory_order_release);
        std::shared_ptr<Tracked> active;
        int lastSeen = -1;
        bool monotonic = true;
        for (;;)
        {
            const bool done = publisherDone.load (std::memory_order_acquire);
            if (slot.take (active) && active != nullptr)
            {
                monotonic = monotonic && active->value > lastSeen;
                lastSeen = active->value;
            }
            if (done && ! slot.hasPending())
                break;
        }
        EXPECT_TRUE (monotonic);
        EXPECT_EQ (lastSeen, publications - 1);
        finalActive.swap (active); // the last object goes back to the main thread, not dropped here
    });

    while (! audioIdReady.load (std::memory_order_acquire))
        std::this_thread::yield();

    for (int i = 0; i < publications; ++i)
        slot.publish (std::make_shared<Tracked> (i, &destroyedOnAudio, &audioId));
    publisherDone.store (true, std::memory_order_release);

    audio.join();
    slot.releaseRetired();
    finalActive.reset();
    EXPECT_EQ (destroyedOnAudio.load(), 0);
}
