#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The standalone program's audio settings: the device selector and the mute-input switch.
class SettingsPanel : public juce::Component
{
public:
    SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value& shouldMuteInput,
                   juce::LookAndFeel* lookAndFeel);
    ~SettingsPanel() override;

    void resized() override;

    // Opens the modal "Settings" dialog, which owns a new panel and deletes it when closed.
    static void launch (juce::AudioDeviceManager& deviceManager, juce::Value& shouldMuteInput,
                        juce::LookAndFeel* lookAndFeel);

    juce::Label muteLabel { {}, "Mute Input:" };
    juce::ToggleButton muteToggle { "Mute audio input to avoid feedback" };
    juce::AudioDeviceSelectorComponent deviceSelector;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
