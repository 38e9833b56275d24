/*
 * Wraps a recursive critical section with an owner id and a hold depth, so callbacks queued during
 * a hold run only after the outermost exit has released the lock.
 */
#include "processor/StateLock.h"

#include <utility>

void StateLock::enter() const noexcept
{
    lock.enter();
    entered();
}

bool StateLock::tryEnter() const noexcept
{
    if (! lock.tryEnter())
        return false;
    entered();
    return true;
}

void StateLock::entered() const noexcept
{
    // Only the first entry of a hold records the owner; nested entries just count.
    if (depth++ == 0)
        owner.store (std::this_thread::get_id(), std::memory_order_relaxed);
}

void StateLock::exit() const
{
    if (--depth > 0)
    {
        lock.exit();
        return;
    }

    // The queue is taken and the owner cleared before the release, so a thread that enters next
    // starts with an empty queue. A callback that takes the lock again queues onto the new list.
    auto toTell = std::exchange (putOff, {});
    owner.store (std::thread::id(), std::memory_order_relaxed);
    lock.exit();

    for (auto& tell : toTell)
        tell();
}

bool StateLock::isHeldByCurrentThread() const noexcept
{
    // Only the holder itself stores its own id here, so another thread never reads it as its own.
    return owner.load (std::memory_order_relaxed) == std::this_thread::get_id();
}

void StateLock::whenReleased (std::function<void()> tell) const
{
    if (! isHeldByCurrentThread())
    {
        tell();
        return;
    }
    putOff.push_back (std::move (tell));
}
