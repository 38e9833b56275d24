#pragma once

#include "support/RunMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
// The message box that is open now, or nullptr.
inline juce::AlertWindow* openAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Answers the open message box as a click on one of its buttons would (1: the first of two
// buttons, 0: the second or closing it) and lets its callback run. False when none is open
// (or its callback never came).
inline bool answerAlertWindow (int result)
{
    auto* alert = openAlertWindow();
    if (alert == nullptr)
        return false;
    alert->exitModalState (result);
    return deliverPendingMessages();
}
} // namespace test_support
