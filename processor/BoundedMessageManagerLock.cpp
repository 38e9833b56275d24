/*
 * Takes JUCE's message manager lock with a time limit: a watchdog thread waits on a condition
 * variable for the limit and aborts the lock's tryEnter if it has not yet returned. `held` reports
 * the lock as gained or not needed; `entered` tells the destructor whether to exit it.
 */
#include "processor/BoundedMessageManagerLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

BoundedMessageManagerLock::BoundedMessageManagerLock (int waitLimitMilliseconds)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        held = true;
        return;
    }

    // The lock's own wait ends only when it is given or aborted: a watchdog aborts it in time.
    std::mutex mutex;
    std::condition_variable answered;
    bool over = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> guard (mutex);
        if (! answered.wait_for (guard, std::chrono::milliseconds (waitLimitMilliseconds), [&] { return over; }))
            lock.abort();
    });
    entered = lock.tryEnter();
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Set under the mutex, so the watchdog's predicate sees it even if it only starts waiting
        // after this.
        over = true;
    }
    answered.notify_one();
    watchdog.join();
    held = entered;
}

BoundedMessageManagerLock::~BoundedMessageManagerLock()
{
    if (entered)
        lock.exit();
}
