#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// The processor's lock for all work but the audio thread's; recursive. What its holders must tell
// the host (a new latency, a parameter they set) waits until the holding thread's outermost hold
// ends and then runs on that thread, with the lock released: a host may take locks of its own in
// those callbacks while one of its threads waits here to save or restore the state.
class StateLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<StateLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<StateLock>;

    StateLock() = default;

    void enter() const noexcept;
    bool tryEnter() const noexcept;
    // Runs what the outermost hold put off, after the release.
    void exit() const;

    // Runs `tell` once the calling thread no longer holds the lock: now when it holds none,
    // otherwise right after its outermost hold ends, in the order asked.
    void whenReleased (std::function<void()> tell) const;

private:
    void entered() const noexcept;
    bool isHeldByCurrentThread() const noexcept;

    juce::CriticalSection lock;
    mutable std::atomic<std::thread::id> owner {};
    // The holder's alone.
    mutable int depth = 0;
    mutable std::vector<std::function<void()>> putOff;

    JUCE_DECLARE_NON_COPYABLE (StateLock)
};
