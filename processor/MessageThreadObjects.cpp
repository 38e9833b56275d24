#include "processor/MessageThreadObjects.h"

MessageThreadObjects::DesktopTouched::DesktopTouched()
{
    static std::mutex firstTouch;
    const std::lock_guard<std::mutex> guard (firstTouch);
    juce::LookAndFeel::getDefaultLookAndFeel(); // creates the desktop too
}

void MessageThreadObjects::GatedTimer::setCallback (std::function<void()> callback)
{
    const std::lock_guard<std::mutex> guard (gate);
    onTick = std::move (callback);
}

void MessageThreadObjects::GatedTimer::timerCallback()
{
    const std::lock_guard<std::mutex> guard (gate);
    if (onTick)
        onTick();
}

void MessageThreadObjects::startTimer (int intervalMs, std::function<void()> callback)
{
    timer.setCallback (std::move (callback));
    timer.startTimer (intervalMs);
}

void MessageThreadObjects::stopCallbacks()
{
    // stopTimer alone does not wait for a callback the message thread has already begun.
    timer.setCallback (nullptr);
    timer.stopTimer();
}

void MessageThreadObjects::destroy (std::unique_ptr<MessageThreadObjects> objects)
{
    if (objects == nullptr)
        return;
    objects->stopCallbacks();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    // Messages are delivered in order: a drop-down's pending notification goes before this.
    // Should the message manager refuse the call (it is shutting down), the objects go here,
    // with no loop left to deliver anything to them.
    std::shared_ptr<MessageThreadObjects> handedOver (std::move (objects));
    juce::MessageManager::callAsync ([handedOver = std::move (handedOver)]() mutable { handedOver.reset(); });
}
