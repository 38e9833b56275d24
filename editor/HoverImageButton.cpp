/*
 * Loads both images from embedded data once, at construction, and paints whichever one matches the
 * hover flag, stretched to the button's bounds. mouseEnter and mouseExit set that flag and
 * repaint.
 */
#include "editor/HoverImageButton.h"

HoverImageButton::HoverImageButton (const juce::String& name, const void* normalImageData, int normalImageSize,
                                    const void* hoverImageData, int hoverImageSize)
    : juce::Button (name),
      normalImage (juce::ImageFileFormat::loadFrom (normalImageData, (size_t) normalImageSize)),
      hoverImage (juce::ImageFileFormat::loadFrom (hoverImageData, (size_t) hoverImageSize))
{
}

void HoverImageButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void HoverImageButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void HoverImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = hovered ? hoverImage : normalImage;
    // An image that failed to decode is not valid, so the button then paints nothing at all.
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::stretchToFit);
}
