#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's own step of the message loop (defined in juce_events); the tests drive the loop by hand
// because modal loops are compiled out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{
// Delivers asynchronous notifications, timers and modal callbacks for the given time.
inline void runMessageLoop (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The message box that is open now, or nullptr.
inline juce::AlertWindow* openAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Answers the open message box as a click on one of its buttons would (1: the first of two
// buttons, 0: the second or closing it) and lets its callback run. False when none is open.
inline bool answerAlertWindow (int result)
{
    auto* alert = openAlertWindow();
    if (alert == nullptr)
        return false;
    alert->exitModalState (result);
    runMessageLoop();
    return true;
}
} // namespace testing_support
