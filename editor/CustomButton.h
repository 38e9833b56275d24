#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A two-image toggle button whose selection is mirrored into a bool parameter for the host and
// the saved state. Its drawn state is its own, independent of JUCE's toggle state.
class CustomButton : public juce::Button
{
public:
    CustomButton (juce::AudioProcessorValueTreeState& valueTreeState, const void* onImageData, int onImageSize,
                  const void* offImageData, int offImageSize, const juce::String& stateParameterId);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // Off, repainted, and its state parameter false.
    void switchOff();

    // Writes the state parameter; an ID that names no parameter writes nothing.
    void setStateParameter (bool on);

    juce::String stateParameterId;
    int toggled = 0;
    juce::Image onImage;
    juce::Image offImage;
    juce::AudioProcessorValueTreeState* valueTreeState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomButton)
};
