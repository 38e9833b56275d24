// Built by EqAudioProcessor::createEditor under the processor's state lock; every handler that
// reads or writes the processor's state takes it too.
#include "editor/PluginEditor.h"

#include "editor/RelativeBounds.h"
#include "editor/SettingsPanel.h"
#include "editor/StandaloneAudio.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"

#include <BinaryData.h>

namespace
{
// Reference-square positions of the artwork that the editor paints itself.
constexpr double bigButtonX = 287.0, bigButtonY = 309.5;
constexpr double leftRotaryX = 131.0, rightRotaryX = 803.0, rotaryY = 104.0;

juce::Image imageFromCache (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// Pixel rows of a meter's bar: repaint only when the drawn bar changes.
int drawnBarRows (const Gui::HorizontalMeter& meter)
{
    return juce::roundToInt (Gui::HorizontalMeter::barHeight (meter.level, (float) meter.getHeight()));
}
} // namespace

EqAudioProcessorEditor::EqAudioProcessorEditor (EqAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p),
      artwork (p.lastBottomButtonIndex == CentralComponents::impulseResponsePage),
      centralComponents (BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize, p, state,
                         BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize),
      valueTreeState (state),
      processor (p),
      resizeButton ("ResizeButton", BinaryData::resize_png, BinaryData::resize_pngSize, BinaryData::resizehover_png,
                    BinaryData::resizehover_pngSize),
      settingsButton ("SettingsButton", BinaryData::settingsgear_png, BinaryData::settingsgear_pngSize,
                      BinaryData::settingsgearhover_png, BinaryData::settingsgearhover_pngSize)
{
    scale = processor.uiScale;
    processor.pendingEditorScale.store (0.0); // this editor starts at the current scale anyway

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        addAndMakeVisible (settingsButton);
        settingsButton.addListener (this);
    }

    startTimer (meterIntervalMs);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (inputClipLight);
    addAndMakeVisible (outputClipLight);
    addAndMakeVisible (centralComponents);
    resizeButton.addListener (this);
    addAndMakeVisible (resizeButton);

    valueTreeState.state.addListener (this);
    restorePresetButtonSelection();

    setSize ((int) (baseWidth * scale), (int) (baseHeight * scale));
}

EqAudioProcessorEditor::~EqAudioProcessorEditor()
{
    {
        const StateLock::ScopedLockType lock (processor.getStateLock());
        valueTreeState.state.removeListener (this);
        processor.editorClosing (*this);
    }
    stopTimer();
    settingsButton.removeListener (this);
    resizeButton.removeListener (this);
}

void EqAudioProcessorEditor::initialiseStandaloneBufferSize()
{
    // Only the presence of the property counts: once set, the user's own buffer size stays.
    {
        const StateLock::ScopedLockType lock (processor.getStateLock());
        if (valueTreeState.state.hasProperty (StateProperty::bufferSizeInitialized))
            return;
    }

    const auto standalone = StandaloneAudio::find();
    if (standalone.deviceManager == nullptr)
        return;

    auto setup = standalone.deviceManager->getAudioDeviceSetup();
    setup.bufferSize = firstRunBufferSize;
    // A device that refuses keeps its size; the attempt is made once either way.
    standalone.deviceManager->setAudioDeviceSetup (setup, true);
    const StateLock::ScopedLockType lock (processor.getStateLock());
    valueTreeState.state.setProperty (StateProperty::bufferSizeInitialized, true, nullptr);
}

void EqAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);

    const double s = scale;
    const int W = getWidth();
    const int H = getHeight();

    artwork.collect();
    backgroundImage = imageFromCache (BinaryData::background_png, BinaryData::background_pngSize);
    g.drawImageWithin (backgroundImage, 0, 0, W, H, juce::RectanglePlacement::stretchToFit);

    lightImage = imageFromCache (BinaryData::bglight_png, BinaryData::bglight_pngSize);
    {
        const double iw = lightImage.getWidth(), ih = lightImage.getHeight();
        g.drawImageWithin (lightImage, (int) ((W - iw * s) * 0.5), (int) ((H - ih * s) * 0.5), (int) (iw * s),
                           (int) (ih * s), juce::RectanglePlacement::stretchToFit);
    }

    paintedIrArtwork = processor.lastBottomButtonIndex == CentralComponents::impulseResponsePage;
    bigButtonImage = paintedIrArtwork
                         ? imageFromCache (BinaryData::buttonbigir_png, BinaryData::buttonbigir_pngSize)
                         : imageFromCache (BinaryData::buttonbig_png, BinaryData::buttonbig_pngSize);
    g.drawImageWithin (bigButtonImage, (int) (bigButtonX * s), (int) (bigButtonY * s),
                       (int) (bigButtonImage.getWidth() * s), (int) (bigButtonImage.getHeight() * s),
                       juce::RectanglePlacement::stretchToFit);

    leftRotaryImage = imageFromCache (BinaryData::rotary_png, BinaryData::rotary_pngSize);
    g.drawImageWithin (leftRotaryImage, (int) (leftRotaryX * s), (int) (rotaryY * s),
                       (int) (leftRotaryImage.getWidth() * s), (int) (leftRotaryImage.getHeight() * s),
                       juce::RectanglePlacement::stretchToFit);

    rightRotaryImage = leftRotaryImage;
    g.drawImageWithin (rightRotaryImage, (int) (rightRotaryX * s), (int) (rotaryY * s),
                       (int) (rightRotaryImage.getWidth() * s), (int) (rightRotaryImage.getHeight() * s),
                       juce::RectanglePlacement::stretchToFit);
}

void EqAudioProcessorEditor::resized()
{
    centralComponents.setBounds (0, 0, getWidth(), getHeight());

    inputMeter.setBounds (relativeBounds (*this, 116.1f / 980.0f, 115.0f / 980.0f, 5.0f / 980.0f, 38.5f / 980.0f));
    inputClipLight.setBounds (relativeBounds (*this, 116.1f / 980.0f, 110.0f / 980.0f, 5.0f / 980.0f, 3.0f / 980.0f));
    outputMeter.setBounds (relativeBounds (*this, 867.9f / 980.0f, 115.0f / 980.0f, 5.0f / 980.0f, 38.5f / 980.0f));
    outputClipLight.setBounds (relativeBounds (*this, 867.9f / 980.0f, 110.0f / 980.0f, 5.0f / 980.0f, 3.0f / 980.0f));
    resizeButton.setBounds (relativeBounds (*this, 914.0f / 980.0f, 921.5f / 980.0f, 56.0f / 980.0f, 55.0f / 980.0f));
    // Only the standalone program shows the settings button; elsewhere it is no child to lay out.
    if (settingsButton.getParentComponent() == this)
        settingsButton.setBounds (relativeBounds (*this, 13.5f / 980.0f, 921.5f / 980.0f, 56.0f / 980.0f, 55.0f / 980.0f));

    centralComponents.toBack();
}

void EqAudioProcessorEditor::timerCallback()
{
    applyChangesFromOtherThreads();
    updateMeters();
}

void EqAudioProcessorEditor::applyChangesFromOtherThreads()
{
    const double restoredScale = processor.pendingEditorScale.exchange (0.0);
    if (restoredScale > 0.0)
    {
        scale = restoredScale;
        setScale();
    }

    if (! selectionChangedElsewhere.load())
        return;

    // Still locked: the restore is not over yet, the next tick shows its outcome.
    const StateLock::ScopedTryLockType lock (processor.getStateLock());
    if (lock.isLocked() && selectionChangedElsewhere.exchange (false))
        restorePresetButtonSelection();
}

void EqAudioProcessorEditor::updateMeters()
{
    const auto feed = [] (Gui::HorizontalMeter& meter, Gui::clipIndicator& light, float level) {
        const int rowsBefore = drawnBarRows (meter);
        const bool latchedBefore = light.latched;
        meter.level = level;
        light.updateClip (level);
        // Only what changed is repainted: the artwork behind stays untouched at 100 ticks a second.
        if (drawnBarRows (meter) != rowsBefore)
            meter.repaint();
        if (light.latched != latchedBefore)
            light.repaint();
    };

    feed (inputMeter, inputClipLight, processor.getInputLevel());
    feed (outputMeter, outputClipLight, processor.getOutputLevel());
}

void EqAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &settingsButton)
    {
        const auto standalone = StandaloneAudio::find();
        if (standalone.deviceManager != nullptr && standalone.muteInput != nullptr)
            SettingsPanel::launch (*standalone.deviceManager, *standalone.muteInput, &settingsLookAndFeel);
    }
    else if (button == &resizeButton)
    {
        if (scale == 1.0)
            scale = 0.75;
        else if (scale == 0.75)
            scale = 1.0;
        {
            const StateLock::ScopedLockType lock (processor.getStateLock());
            valueTreeState.state.setProperty (StateProperty::size, scale, nullptr);
        }
        setScale();
    }
}

void EqAudioProcessorEditor::setScale()
{
    processor.uiScale = scale;
    centralComponents.scaleFactor = scale;
    setBounds (getX(), getY(), (int) (baseWidth * scale), (int) (baseHeight * scale));
    resized();
    repaint();
}

void EqAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    static const juce::Identifier lastBottomButton (StateProperty::lastBottomButton);
    static const juce::Identifier lastPresetButton (StateProperty::lastPresetButton);
    static const juce::Identifier presetVisibility (StateProperty::presetVisibility);
    if (property != lastBottomButton && property != lastPresetButton && property != presetVisibility)
        return;

    // A host may restore its state on its own thread; the editor only ever changes on the
    // message thread, so such a change waits for the next timer tick.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        selectionChangedElsewhere.store (true);
    else if (property == presetVisibility)
        centralComponents.presetPanel.setVisible (processor.presetPanelVisible);
    else
        restorePresetButtonSelection();
}

void EqAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&)
{
    // A restore: on the message thread it updates this editor itself once it is complete.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        selectionChangedElsewhere.store (true);
}

void EqAudioProcessorEditor::restorePresetButtonSelection()
{
    centralComponents.restoreBottomButtonSelection();

    // The plate behind the central dial differs on the impulse-response page.
    const bool irArtwork = processor.lastBottomButtonIndex == CentralComponents::impulseResponsePage;
    if (irArtwork != paintedIrArtwork)
    {
        paintedIrArtwork = irArtwork;
        repaint();
    }

    // The bar shows what the processor records, so a reopened editor or a restored state never
    // leaves a click that only flips the record.
    centralComponents.presetPanel.setVisible (processor.presetPanelVisible);

    const int i = processor.lastPresetButtonIndex;
    if (i < 0 || i >= centralComponents.presetButtons.size())
        return;

    auto* selected = centralComponents.presetButtons[i];
    selected->toggled = 1;
    selected->repaint();
    selected->setStateParameter (true);
    for (auto* button : centralComponents.presetButtons)
        if (button != selected)
            button->switchOff();
}
