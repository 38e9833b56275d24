#pragma once

#include <juce_events/juce_events.h>

// JUCE's message manager lock, taken with a wait that gives up after a time: a host's message
// thread may itself be waiting for the thread that asks. While it is held, the message thread is
// parked between two of its messages, so no timer callback, notification or listener call of its
// own is under way. On the message thread itself, or with no message manager, nothing needs
// holding and it counts as held.
class BoundedMessageManagerLock
{
public:
    explicit BoundedMessageManagerLock (int waitLimitMilliseconds);
    ~BoundedMessageManagerLock();

    bool isHeld() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;
    bool entered = false;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (BoundedMessageManagerLock)
};
