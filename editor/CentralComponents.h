#pragma once

#include "editor/CustomButton.h"
#include "editor/CustomRotarySlider.h"
#include "editor/LookAndFeels.h"
#include "editor/PresetPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EqAudioProcessor;

// The panel that fills the editor and carries every control: the central dial with its five
// page buttons, the input and output dials, the preset-slot buttons, the preset bar and, on the
// impulse-response page, the processor's two drop-downs with "<", ">" and "Custom IR".
class CentralComponents : public juce::Component,
                          public juce::ComboBox::Listener
{
public:
    static constexpr int smallDialMargin = 10;
    static constexpr int impulseResponsePage = 3;
    static constexpr int pageCount = 5;

    CentralComponents (const void* mainDialImageData, int mainDialImageSize, EqAudioProcessor& processor,
                       juce::AudioProcessorValueTreeState& valueTreeState, const void* smallDialImageData,
                       int smallDialImageSize);
    ~CentralComponents() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Pages.
    void bottomButtonClicked (CustomButton& clicked);
    juce::String getMainKnobParameterId (CustomButton* button);
    void attachMainKnob (const juce::String& parameterId);
    void setIrControlsVisible (bool visible);
    void restoreBottomButtonSelection();

    // Impulse responses.
    void irButtonClicked (juce::Button& button);
    void customIrFileChosen (const juce::FileChooser& chooser);
    void customIrFileChosen (const juce::File& file);
    static std::unique_ptr<juce::FileChooser> makeIrFileChooser (const juce::File& initial);
    // The processor chose the cabinet (a restore, a preset, automation) and the drop-downs show
    // it; refusedPath names a restored custom file that could not play, or is empty.
    void impulseResponseChosenByProcessor (const juce::String& refusedPath);

    // Preset slots.
    void presetButtonClicked (CustomButton& clicked);
    void selectPresetSlot (CustomButton& button, bool silently);

    juce::ComboBox* factoryIrComboBox;
    juce::ComboBox* customIrComboBox;
    juce::TextButton nextIrButton;
    juce::TextButton previousIrButton;
    juce::TextButton customIrButton;
    juce::Label mainCaptionLabel;
    juce::Label mainValueLabel;
    juce::Label inputGainLabel;
    juce::Label outputGainLabel;
    double scaleFactor = 1.0;
    Gui::PresetPanel presetPanel;
    juce::Array<CustomButton*> presetButtons;
    CustomButton fxButton, gateButton, gainButton, eqButton, irButton;
    CustomButton p1Button, p2Button, p3Button, p4Button, p5Button;
    CustomRotarySlider mainKnob;
    CustomRotarySlider inputGainKnob;
    CustomRotarySlider outputGainKnob;

private:
    friend struct CentralComponentsProbe;

    void addBottomButton (CustomButton& button, juce::ComboBox* factoryBox = nullptr, juce::ComboBox* customBox = nullptr,
                          juce::TextButton* nextButton = nullptr, juce::TextButton* previousButton = nullptr,
                          juce::TextButton* customButton = nullptr);
    void addPresetButton (CustomButton& button);
    void addTextButton (juce::TextButton& button, const juce::String& text);

    void stepImpulseResponse (bool forward);
    void showIrMessage (const juce::String& text);
    bool customResponseUsable (int index) const;
    void refuseCustomImpulseResponse (const juce::String& refusedName);

    juce::AudioProcessorValueTreeState& valueTreeState;
    EqAudioProcessor& processor;
    juce::Array<CustomButton*> bottomButtons;
    std::unique_ptr<juce::FileChooser> irFileChooser;
    CustomLookAndFeel1 irLookAndFeel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mainKnobAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputGainAttachment;

    // Why a custom response was not taken, shown under the impulse-response controls.
    juce::Label irMessageLabel;
    // The custom item shown before the last choice, to go back to when a file cannot be used.
    int lastUsableCustomIrId = 0;
    // The small dial that took a press in its margin: it gets the drag and release as well.
    CustomRotarySlider* forwardedDial = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentralComponents)
};
