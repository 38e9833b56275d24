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

TEST (HandOffSlot, AHeldObjectStaysUntilLetGoAndGoesBackThroughTheRetiredList)
{
    HandOffSlot<Tracked> slot;
    std::shared_ptr<Tracked> active = make (1);
    std::weak_ptr<Tracked> oldWatch = active;
    HandOffSlot<Tracked>::Held held;

    slot.publish (make (2));
    test_support::AllocationCounter counter;
    ASSERT_TRUE (slot.take (active, held));
    EXPECT_FALSE (held.isEmpty());
    slot.releaseRetired();
    EXPECT_FALSE (oldWatch.expired()) << "held, not retired";

    slot.letGo (held);
    EXPECT_TRUE (held.isEmpty());
    slot.letGo (held); // nothing held: nothing happens
    EXPECT_FALSE (oldWatch.expired());
    slot.releaseRetired();
    EXPECT_TRUE (oldWatch.expired());
    EXPECT_EQ (active->value, 2);
}

// The processor's pattern, run under ThreadSanitizer too: a list keeps every object; the audio
// thread uses the active object and the one before it, held until it lets go; the publishing side
// writes to (rests) objects that only the list holds and wakes them before it publishes them. No
// object in use is ever found resting, and every write on one side happened before the other
// side's next use.
TEST (HandOffSlot, ObjectsOnlyTheListHoldsAreNoLongerInUse)
{
    constexpr int objectCount = 6;
    constexpr int publications = 20000;
    constexpr int resting = -1;
    std::vector<std::shared_ptr<Tracked>> list;
    for (int i = 0; i < objectCount; ++i)
        list.push_back (make (i));

    HandOffSlot<Tracked> slot;
    HandOffSlot<Tracked>::Held held;
    std::shared_ptr<Tracked> active;
    std::shared_ptr<Tracked> previous = list[0];
    HandOffSlot<Tracked>::hold (held, previous);
    std::atomic<bool> publisherDone { false };
    int restingSeen = 0;

    std::thread audio ([&] {
        for (int n = 0;; ++n)
        {
            const bool done = publisherDone.load (std::memory_order_acquire);
            slot.take (active, held);
            for (const auto* used : { active.get(), previous.get() })
                if (used != nullptr && used->value == resting)
                    ++restingSeen;
            if (n % 3 == 0) // a fade ends
            {
                previous = active;
                slot.letGo (held);
            }
            if (done && ! slot.hasPending())
                break;
        }
    });

    std::uint32_t noise = 1;
    for (int i = 0; i < publications; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const auto chosen = (int) ((noise >> 16) % objectCount);
        slot.releaseRetired();
        for (int k = 0; k < objectCount; ++k)
            if (list[(size_t) k].use_count() == 1 && list[(size_t) k]->value != resting)
                list[(size_t) k]->value = resting;
        if (list[(size_t) chosen]->value == resting)
            list[(size_t) chosen]->value = chosen; // only the list holds it: nobody uses it
        slot.publish (list[(size_t) chosen]);
    }
    publisherDone.store (true, std::memory_order_release);
    audio.join();

    EXPECT_EQ (restingSeen, 0);
}
