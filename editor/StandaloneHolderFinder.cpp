// Compiled into the standalone program only: reaches JUCE's standalone shell, which exists
// nowhere else, and hands its device manager to the shared code.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/StandaloneAudio.h"

namespace
{
StandaloneAudio::Access findStandaloneHolder()
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return { &holder->deviceManager, &holder->getMuteInputValue() };
    return {};
}

[[maybe_unused]] const bool finderRegistered = (StandaloneAudio::registerFinder (&findStandaloneHolder), true);
} // namespace
