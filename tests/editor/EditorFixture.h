#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"
#include "support/RunMessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Test-only access to the editor's private parts.
struct EditorProbe
{
    static Gui::HorizontalMeter& inputMeter (EqAudioProcessorEditor& e) { return e.inputMeter; }
    static Gui::HorizontalMeter& outputMeter (EqAudioProcessorEditor& e) { return e.outputMeter; }
    static Gui::clipIndicator& inputClipLight (EqAudioProcessorEditor& e) { return e.inputClipLight; }
    static Gui::clipIndicator& outputClipLight (EqAudioProcessorEditor& e) { return e.outputClipLight; }
    static juce::Button& resizeButton (EqAudioProcessorEditor& e) { return e.resizeButton; }
    static juce::Button& settingsButton (EqAudioProcessorEditor& e) { return e.settingsButton; }

    // Every component the editor's own layout places, shown or not.
    static std::vector<juce::Component*> laidOut (EqAudioProcessorEditor& e)
    {
        return { &e.inputMeter,   &e.outputMeter,    &e.inputClipLight,     &e.outputClipLight,
                 &e.resizeButton, &e.settingsButton, &e.centralComponents };
    }
};

struct CentralComponentsProbe
{
    static juce::Label& irMessage (CentralComponents& c) { return c.irMessageLabel; }

    // Every component the central panel's layout places, shown or not.
    static std::vector<juce::Component*> laidOut (CentralComponents& c)
    {
        return { &c.mainKnob,        &c.inputGainKnob,   &c.outputGainKnob,     &c.gainButton,     &c.gateButton,
                 &c.eqButton,        &c.irButton,        &c.fxButton,           &c.p1Button,       &c.p2Button,
                 &c.p3Button,        &c.p4Button,        &c.p5Button,           &c.previousIrButton, &c.nextIrButton,
                 c.factoryIrComboBox, c.customIrComboBox, &c.customIrButton,    &c.presetPanel,    &c.mainCaptionLabel,
                 &c.mainValueLabel,  &c.inputGainLabel,  &c.outputGainLabel,    &c.irMessageLabel };
    }
};

// Every test builds its own processor and opens an editor on it, as a host would.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<EqAudioProcessor>(); }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    EqAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<EqAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    CentralComponents& panel() { return editor->centralComponents; }

    // Delivers the posted clicks and asynchronous notifications that are waiting, and what they
    // post in turn. A caller that needs time itself to pass (a delay to measure) can ask for a
    // minimum; anything a timer does is waited for with pumpUntil instead.
    static void pump (int minimumMilliseconds = 0)
    {
        EXPECT_TRUE (test_support::deliverPendingMessages()) << "the message loop did not come round";
        if (minimumMilliseconds > 0)
            test_support::runMessageLoop (minimumMilliseconds);
    }

    // Pumps until the condition holds; the limit only turns a hang into a failure.
    template <typename Condition>
    static bool pumpUntil (Condition condition, int maxMilliseconds = test_support::messageLoopLimitMilliseconds)
    {
        return test_support::runMessageLoopUntil (condition, maxMilliseconds);
    }

    // A click as JUCE delivers it: posted, then handled by the message loop, together with the
    // asynchronous notifications the click itself posts.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    float parameter (const char* id) const { return processor->valueTreeState.getRawParameterValue (id)->load(); }

    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor->valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    juce::var property (const char* name) const { return processor->valueTreeState.state.getProperty (name); }

    std::unique_ptr<EqAudioProcessor> processor;
    std::unique_ptr<EqAudioProcessorEditor> editor;
};

inline juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// A short WAV impulse at 48 kHz with the given channel count.
inline void writeWav (const juce::File& file, int channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned int) channels, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> samples (channels, 256);
    samples.clear();
    for (int c = 0; c < channels; ++c)
        samples.setSample (c, 0, 0.5f);
    writer->writeFromAudioSampleBuffer (samples, 0, 256);
}

// A left-button mouse event at a position in the given component's coordinates.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}
