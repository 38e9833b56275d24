#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// JUCE's own pump for a while (runDispatchLoopUntil) exists only with modal loops, which the
// product does not build with. This drives the same platform dispatcher, from the message thread.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace test_support
{
// Long enough for any loaded machine; it only turns a hang into a failure.
constexpr int messageLoopLimitMilliseconds = 60000;

inline void runMessageLoop (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Runs the message loop until the condition holds; false if it still does not at the limit.
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int maxMilliseconds = messageLoopLimitMilliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// Delivers every message posted so far (a posted click, an asynchronous notification, a modal
// callback), then those that they post in turn, `rounds` deep: the queue is first in, first out,
// so once a marker posted behind them arrives, they have all been handled. Timers are not
// messages until they fall due: wait for what they do with runMessageLoopUntil.
inline bool deliverPendingMessages (int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
        if (! runMessageLoopUntil ([&arrived] { return arrived->load(); }))
            return false;
    }
    return true;
}
} // namespace test_support
