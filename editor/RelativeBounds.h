#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Bounds given as shares of a parent's size, worked out from that parent's own size. JUCE's
// setBoundsRelative measures a component without a parent against the monitor it sits on, and
// JUCE 7 does not check that the display list has one for it: never lay out against the screen.
inline juce::Rectangle<int> relativeBounds (const juce::Component& parent, float x, float y, float w, float h)
{
    return (juce::Rectangle<float> (x, y, w, h) * juce::Point<float> ((float) parent.getWidth(), (float) parent.getHeight()))
        .toNearestInt();
}
