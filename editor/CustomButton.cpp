/*
 * Implements the two-image toggle button. Both images are decoded once at construction, and
 * painting picks one from the integer toggled flag. switchOff clears the flag, repaints and writes
 * false to the state parameter through the processor's host-notifying setter.
 */
#include "editor/CustomButton.h"

#include "processor/PluginProcessor.h"

CustomButton::CustomButton (juce::AudioProcessorValueTreeState& state, const void* onImageData, int onImageSize,
                            const void* offImageData, int offImageSize, const juce::String& parameterId)
    : juce::Button ("button"),
      stateParameterId (parameterId),
      onImage (juce::ImageFileFormat::loadFrom (onImageData, (size_t) onImageSize)),
      offImage (juce::ImageFileFormat::loadFrom (offImageData, (size_t) offImageSize)),
      valueTreeState (&state)
{
}

void CustomButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Any non-zero toggled draws the on image; an image that failed to decode leaves the button
    // undrawn.
    const auto& image = toggled != 0 ? onImage : offImage;
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::stretchToFit);
}

void CustomButton::switchOff()
{
    toggled = 0;
    repaint();
    setStateParameter (false);
}

void CustomButton::setStateParameter (bool on)
{
    EqAudioProcessor::setParameterNotifyingHost (*valueTreeState, stateParameterId, on ? 1.0f : 0.0f);
}
