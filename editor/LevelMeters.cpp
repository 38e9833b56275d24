#include "editor/LevelMeters.h"

#include <algorithm>

namespace Gui
{
HorizontalMeter::HorizontalMeter()
{
    // Both classes fill their whole area, so a repaint never has to redraw the artwork behind.
    setOpaque (true);
}

float HorizontalMeter::barHeight (float levelDb, float h)
{
    return std::min (h, (levelDb - floorDb) * h / rangeDb);
}

void HorizontalMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, 0.0f, w, h);

    const float b = barHeight (level, h);
    if (b > 0.0f)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (0.0f, h - b, w, b);
    }
}

void clipIndicator::updateClip (float levelDb)
{
    if (levelDb < 0.0f)
        return;

    latched = true;
    lastOverMs = clock();

    if (! isTimerRunning())
        startTimer (resetDelayMs);
}

void clipIndicator::timerCallback()
{
    const auto sinceLastOver = clock() - lastOverMs;

    if (sinceLastOver < (juce::uint32) resetDelayMs)
    {
        startTimer (resetDelayMs - (int) sinceLastOver);
        return;
    }

    stopTimer();
    latched = false;
    repaint();
}

void clipIndicator::paint (juce::Graphics& g)
{
    g.setColour (latched ? juce::Colours::red : juce::Colours::black);
    g.fillRect (0, 0, getWidth(), std::min (getHeight(), 20));
}

void clipIndicator::resized()
{
    // The light covers at most its top 20 pixels; a taller area shows what lies behind.
    setOpaque (getHeight() <= 20);
}

void clipIndicator::mouseDown (const juce::MouseEvent&)
{
    if (latched)
    {
        stopTimer();
        latched = false;
        repaint();
    }
}
} // namespace Gui
