#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

// The standalone program's audio device and its mute-input switch. They belong to the
// standalone shell, which only the standalone program links: it registers a finder here at
// start, so the shared code never names the shell. The plug-ins register nothing.
namespace StandaloneAudio
{
struct Access
{
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::Value* muteInput = nullptr;
};

using Finder = Access (*)();

// Message thread; a null finder unregisters.
void registerFinder (Finder finder);

// Empty where no finder is registered or the shell has no device manager yet.
Access find();
} // namespace StandaloneAudio
