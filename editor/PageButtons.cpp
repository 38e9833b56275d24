// The central panel's pages: which parameter the central dial shows, chosen by the page buttons.
#include "editor/CentralComponents.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"

namespace
{
void flip (juce::AudioProcessorValueTreeState& state, const char* id)
{
    const bool on = state.getRawParameterValue (id)->load() >= 0.5f;
    EqAudioProcessor::setParameterNotifyingHost (state, id, on ? 0.0f : 1.0f);
}
} // namespace

juce::String CentralComponents::getMainKnobParameterId (CustomButton* button)
{
    if (button == &gainButton)
        return ParameterId::ampGain;
    if (button == &gateButton)
        return ParameterId::noiseGate;
    if (button == &irButton)
        return ParameterId::irSelection;
    if (button == &eqButton)
        return valueTreeState.getRawParameterValue (ParameterId::isEq1)->load() > 0.5f ? ParameterId::eq1
                                                                                       : ParameterId::eq2;
    if (button == &fxButton)
        return valueTreeState.getRawParameterValue (ParameterId::isFx1)->load() > 0.5f ? ParameterId::reverb
                                                                                       : ParameterId::delayMix;
    return {};
}

void CentralComponents::attachMainKnob (const juce::String& parameterId)
{
    processor.currentMainKnobId = parameterId;
    mainKnob.parameterId = parameterId;
    mainKnobAttachment.reset();
    // Creating the attachment runs the dial's value handling once: captions follow, and on the
    // gain page the amp model is selected again.
    mainKnobAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        valueTreeState, parameterId, mainKnob);
    mainKnob.setVisible (true);
    setIrControlsVisible (false);
}

void CentralComponents::setIrControlsVisible (bool visible)
{
    nextIrButton.setVisible (visible);
    previousIrButton.setVisible (visible);
    customIrButton.setVisible (visible);
    factoryIrComboBox->setVisible (visible);
    customIrComboBox->setVisible (visible);
    irMessageLabel.setVisible (visible && irMessageLabel.getText().isNotEmpty());
}

void CentralComponents::bottomButtonClicked (CustomButton& clicked)
{
    // A second click on the gain, EQ or FX page switches between its two targets. Switched before
    // the state lock is taken, so that the host hears of it at once and the page reads the new value.
    const bool switchesPair = &clicked == &gainButton || &clicked == &eqButton || &clicked == &fxButton;
    if (clicked.toggled != 0 && switchesPair)
        flip (valueTreeState, &clicked == &gainButton ? ParameterId::isAmp1
                              : &clicked == &eqButton ? ParameterId::isEq1
                                                      : ParameterId::isFx1);

    const StateLock::ScopedLockType lock (processor.getStateLock());
    for (int index = 0; index < bottomButtons.size(); ++index)
    {
        auto* b = bottomButtons[index];
        if (b != &clicked)
        {
            b->switchOff();
            continue;
        }

        if (b->toggled == 0)
        {
            b->toggled = 1;
            processor.currentMainKnobId = getMainKnobParameterId (b);
        }
        else if (switchesPair)
        {
            processor.currentMainKnobId = getMainKnobParameterId (b);
        }

        if (b == &irButton)
        {
            mainKnob.setVisible (false);
            setIrControlsVisible (true);
            mainCaptionLabel.setVisible (false);
            mainValueLabel.setText ({}, juce::dontSendNotification);
        }
        else
        {
            mainCaptionLabel.setVisible (true);
            attachMainKnob (processor.currentMainKnobId);
        }

        processor.lastBottomButtonIndex = index;
        valueTreeState.state.setProperty (StateProperty::lastBottomButton, index, nullptr);
    }
}

void CentralComponents::restoreBottomButtonSelection()
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    // The index comes from state chunks and preset files: one outside the pages means page 0.
    if (processor.lastBottomButtonIndex < 0 || processor.lastBottomButtonIndex >= bottomButtons.size())
        processor.lastBottomButtonIndex = 0;

    auto* b = bottomButtons[processor.lastBottomButtonIndex];
    processor.currentMainKnobId = getMainKnobParameterId (b);
    b->toggled = 1;
    b->repaint();
    b->setStateParameter (true);

    for (auto* other : bottomButtons)
        if (other != b)
            other->switchOff();

    if (b == &irButton)
    {
        mainKnob.setVisible (false);
        setIrControlsVisible (true);
        mainCaptionLabel.setText ({}, juce::dontSendNotification);
        mainValueLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        mainCaptionLabel.setVisible (true);
        attachMainKnob (processor.currentMainKnobId);
    }
}
