#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image button with a second image while the mouse is over it; pressed looks like hovered.
class HoverImageButton : public juce::Button
{
public:
    HoverImageButton (const juce::String& name, const void* normalImageData, int normalImageSize,
                      const void* hoverImageData, int hoverImageSize);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Image normalImage;
    juce::Image hoverImage;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverImageButton)
};
