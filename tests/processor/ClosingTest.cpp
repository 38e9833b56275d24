// A host may close an instance on a thread of its own while the message thread is at work on it:
// bringing changed parameter values into the state tree calls the tree's listeners there. The
// instance must not be freed under that work.
#include "ProcessorFixture.h"
#include "support/RunMessageLoop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// Waits on this thread until the flag is up; false at the limit, which by default only turns a
// hang into a failure.
bool waitFor (const std::atomic<bool>& flag, int limitMilliseconds = test_support::messageLoopLimitMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);
    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Raises its flag as its destruction begins, before the processor's own destructor runs.
class ClosingProcessor : public EqAudioProcessor
{
public:
    explicit ClosingProcessor (std::atomic<bool>& begun) : destructionBegun (begun) {}
    ~ClosingProcessor() override { destructionBegun.store (true); }

private:
    std::atomic<bool>& destructionBegun;
};

// Stands in for any listener of the state tree: the first time the message thread brings a
// parameter value into the tree, it keeps the message thread there until the destruction has
// begun on the host thread, and then until it is over. A destructor that waits for this callback
// cannot be over meanwhile: the hold then ends after holdAfterBeginMs. One that does not wait has
// freed the instance by then, and the rest of the flush runs on freed memory.
class HoldingListener : public juce::ValueTree::Listener
{
public:
    static constexpr int holdAfterBeginMs = 500;

    HoldingListener (const std::atomic<bool>& begun, const std::atomic<bool>& over)
        : destructionBegun (begun), destructionOver (over)
    {
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (! tree.hasType ("PARAM") || property.toString() != "value" || holding.load())
            return;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;
        holding.store (true);
        sawDestructionBegin.store (waitFor (destructionBegun));
        waitFor (destructionOver, holdAfterBeginMs);
    }

    std::atomic<bool> holding { false };
    std::atomic<bool> sawDestructionBegin { false };

private:
    const std::atomic<bool>& destructionBegun;
    const std::atomic<bool>& destructionOver;
};
} // namespace

TEST (ClosingOnAHostThread, WaitsForTheTreeListenersTheMessageThreadIsCalling)
{
    FreshHomeFolder home;
    std::atomic<bool> destructionBegun { false };
    auto processor = std::make_unique<ClosingProcessor> (destructionBegun);
    std::atomic<bool> destroyed { false };
    HoldingListener listener (destructionBegun, destroyed);
    processor->valueTreeState.state.addListener (&listener);

    std::thread host ([&] {
        if (waitFor (listener.holding))
            processor.reset();
        destroyed.store (true);
    });

    // A value for the message thread to bring into the tree.
    auto* reverb = processor->valueTreeState.getParameter ("reverb");
    reverb->setValueNotifyingHost (reverb->convertTo0to1 (0.5f));
    EXPECT_TRUE (test_support::runMessageLoopUntil ([&] { return destroyed.load(); }));
    host.join();
    EXPECT_TRUE (listener.holding.load());
    EXPECT_TRUE (listener.sawDestructionBegin.load());
    EXPECT_EQ (processor, nullptr);
    // What the instance handed to the message thread goes now, as its loop comes round.
    EXPECT_TRUE (test_support::deliverPendingMessages());
}
