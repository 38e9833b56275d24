#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// A bar that rises from the bottom of its area with the level: -60 dB empty, +6 dB full.
class HorizontalMeter : public juce::Component
{
public:
    static constexpr float floorDb = -60.0f;
    static constexpr float rangeDb = 66.0f;

    HorizontalMeter();

    void paint (juce::Graphics& g) override;

    // The bar height that paint fills for a component of height h.
    static float barHeight (float levelDb, float h);

    float level = floorDb;
};

// Turns red when a level reaches 0 dB; goes dark 5 s after an over, or at once on a click.
class clipIndicator : public HorizontalMeter
{
public:
    static constexpr int resetDelayMs = 5000;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateClip (float levelDb);

    bool latched = false;
};
} // namespace Gui
