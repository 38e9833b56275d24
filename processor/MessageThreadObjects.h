#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>

// The processor's parts that belong to the message thread: the two impulse-response drop-downs,
// whose asynchronous notifications are delivered there, and the timer, whose callback runs
// there. Hosts build and destroy processors on threads of their own: these parts are built after
// a guarded first touch of JUCE's desktop, and a processor destroyed elsewhere hands them to the
// message thread, which destroys them once the notification or callback it may be delivering
// right now is over.
class MessageThreadObjects
{
public:
    // Any thread.
    MessageThreadObjects() = default;

private:
    // JUCE creates its desktop and default look-and-feel on first use without a lock, and the
    // drop-downs are the processor's first use: two processors built at once would both create
    // them. Declared first, so it runs before the drop-downs are built.
    struct DesktopTouched
    {
        DesktopTouched();
    };
    DesktopTouched desktopTouched;

public:
    juce::ComboBox factoryIrComboBox;
    juce::ComboBox customIrComboBox;

    // Any thread. The callback runs on the message thread until stopCallbacks.
    void startTimer (int intervalMs, std::function<void()> callback);
    // Any thread but the timer's own callback: once this returns no callback runs any more,
    // and none is under way.
    void stopCallbacks();

    // Any thread: stops the callbacks and destroys the objects, here when this is the message
    // thread or there is none, otherwise on the message thread.
    static void destroy (std::unique_ptr<MessageThreadObjects> objects);

private:
    class GatedTimer : public juce::Timer
    {
    public:
        ~GatedTimer() override { stopTimer(); }
        void setCallback (std::function<void()> callback);
        void timerCallback() override;

    private:
        std::mutex gate; // held while a callback runs, so stopCallbacks waits for it
        std::function<void()> onTick;
    };
    GatedTimer timer;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadObjects)
};
