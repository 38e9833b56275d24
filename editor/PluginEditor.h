#pragma once

#include "editor/ArtworkPreloader.h"
#include "editor/CentralComponents.h"
#include "editor/HoverImageButton.h"
#include "editor/LevelMeters.h"
#include "editor/LookAndFeels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class EqAudioProcessor;

// The window content of every deliverable: the artwork, the meters with their clip lights, the
// resize button, in the standalone program the settings button, and the central panel with
// every control. Laid out on a 980-unit square shown at scale 1.0 or 0.75.
class EqAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::Timer,
                               public juce::Button::Listener,
                               public juce::ValueTree::Listener
{
public:
    class ResizeButton : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    class SettingsButton : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    static constexpr int meterIntervalMs = 10;
    static constexpr int firstRunBufferSize = 128;

    EqAudioProcessorEditor (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
    ~EqAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // Applies `scale`: size, layout and the processor's remembered scale.
    void setScale();
    // Caller holds the processor's state lock.
    void restorePresetButtonSelection();

    // The standalone program's first start sets the device's buffer size once. It may restart
    // the device, which prepares the processor: call it without holding the state lock.
    void initialiseStandaloneBufferSize();

private:
    // First of the members, so the decoding starts before the components are built.
    ArtworkPreloader artwork;

public:
    CentralComponents centralComponents;
    double scale = 1.0;

private:
    friend struct EditorProbe;

    void updateMeters();
    void applyChangesFromOtherThreads();

    CustomLookAndFeel1 settingsLookAndFeel;
    int baseWidth = 980;
    int baseHeight = 980;
    juce::AudioProcessorValueTreeState& valueTreeState;
    EqAudioProcessor& processor;
    Gui::HorizontalMeter inputMeter;
    Gui::HorizontalMeter outputMeter;
    Gui::clipIndicator inputClipLight;
    Gui::clipIndicator outputClipLight;
    juce::Image backgroundImage, bigButtonImage, leftRotaryImage, rightRotaryImage, lightImage;
    ResizeButton resizeButton;
    SettingsButton settingsButton;

    // Whether the last paint showed the impulse-response page's plate.
    bool paintedIrArtwork = false;
    // A page, slot or bar change reported on a host thread, applied by the next timer tick.
    std::atomic<bool> selectionChangedElsewhere { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessorEditor)
};
