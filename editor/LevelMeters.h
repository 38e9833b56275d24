#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ClipLightProbe;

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

// Turns red when a level reaches 0 dB; stays lit while overs go on and goes dark 5 s after the
// last one, or at once on a click.
class clipIndicator : public HorizontalMeter,
                      private juce::Timer
{
public:
    static constexpr int resetDelayMs = 5000;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateClip (float levelDb);

    bool latched = false;

private:
    friend struct ::ClipLightProbe;

    void timerCallback() override;

    // One timer per light, armed by the first over and re-armed for what is left of the delay
    // while overs go on: a held over neither piles up timers nor darkens the light.
    juce::uint32 lastOverMs = 0;
    juce::uint32 (*clock)() = juce::Time::getMillisecondCounter;
};
} // namespace Gui
