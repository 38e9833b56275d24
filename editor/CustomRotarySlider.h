#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EqAudioProcessor;

// An image dial that turns with its value inside a glowing value ring, and writes its caption
// and value text into labels its owner places. On "amp gain" it also selects the amp model.
class CustomRotarySlider : public juce::Slider
{
public:
    static constexpr juce::uint32 glowColour = 0xff56f97c;
    static constexpr int glowBands = 40;

    struct ValueText
    {
        juce::String caption;
        juce::String value;
    };

    // valueLabel may be null: the small dials show their value in the caption label.
    CustomRotarySlider (const void* imageData, int imageSize, EqAudioProcessor& processor,
                        juce::AudioProcessorValueTreeState& valueTreeState, juce::Label* captionLabel,
                        juce::Label* valueLabel);

    void paint (juce::Graphics& g) override;
    void valueChanged() override;

    static ValueText formatValueText (const juce::String& caption, float x);

    const juce::Image& getKnobImage() const noexcept { return knobImage; }

    juce::String parameterId;

private:
    juce::Image knobImage;
    double startAngle = -0.75 * juce::MathConstants<double>::pi;
    double endAngle = 0.75 * juce::MathConstants<double>::pi;
    EqAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Label* captionLabel;
    juce::Label* valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomRotarySlider)
};
