#pragma once

#include "processor/StateLock.h"
#include "processor/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>

namespace Service
{

// Keeps the user's presets: one XML file per preset in the shared preset folder. Message thread
// only; every call that reads or replaces the state holds the processor's state lock, since a
// host may save or restore the state on a thread of its own meanwhile.
class PresetManager : public juce::ValueTree::Listener
{
public:
    // The user's documents folder + the manufacturer + the product name and " Presets". Computed on every call so
    // that a changed HOME (tests, sandboxed hosts) is followed.
    static juce::File defaultPresetDirectory();
    inline static const juce::String presetFileExtension { "preset" };
    inline static const juce::String presetNameProperty { StateProperty::presetName };

    PresetManager (juce::AudioProcessorValueTreeState& state, const StateLock& stateLock);
    ~PresetManager() override;

    // Whether the preset file was written.
    bool savePreset (const juce::String& name);
    void savePresetXml (const juce::String& name, std::unique_ptr<juce::XmlElement> xml);

    // What a load found: a preset now in use, no file of that name (or no usable name), or a
    // file that is not a preset this program can read, which leaves the state as it was.
    enum class LoadResult
    {
        loaded,
        noFile,
        unreadable,
    };

    // beforeReplacing, when given, runs once the file has been read and accepted, just before
    // the state is replaced (a fade-in must not start for a load that does not happen).
    LoadResult loadPreset (const juce::String& name, const std::function<void()>& beforeReplacing = {});

    void deletePreset (const juce::String& name);

    // The factory names first, whether or not their files exist, then the user presets, newest first.
    juce::StringArray getAllPresets() const;

    // (user part, factory part): the names from position factoryPresetCount on, and those before it.
    static std::pair<juce::StringArray, juce::StringArray> splitPresetList (juce::StringArray list);

    juce::String getCurrentPreset() const;

    // Load the preset before or after the current one in getAllPresets(), wrapping around and
    // passing over files that cannot be read; return its index, or -1 when the list is empty.
    // result, when given, receives what the load found (unreadable only when no entry could be
    // read; the index is then that of the first one tried), firstUnreadable the name of the
    // first file passed over (empty when none was).
    int loadPreviousPreset (LoadResult* result = nullptr, const std::function<void()>& beforeReplacing = {},
                            juce::String* firstUnreadable = nullptr);
    int loadNextPreset (LoadResult* result = nullptr, const std::function<void()>& beforeReplacing = {},
                        juce::String* firstUnreadable = nullptr);

    // Preset names arrive from the save dialog and from host state chunks. A name that could
    // leave the preset folder or that no file could carry counts as no name at all.
    static bool isUsablePresetName (const juce::String& name);

    // Why a name cannot be used, as the end of a sentence ("it contains \"/\""); empty for a
    // usable name.
    static juce::String whyNameIsUnusable (const juce::String& name);

    // The file of the preset with that name, or an empty File for an unusable name.
    static juce::File presetFile (const juce::String& name);

private:
    int stepPreset (int direction, LoadResult* result, const std::function<void()>& beforeReplacing,
                    juce::String* firstUnreadable);
    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;
    void followPresetNameOf (juce::ValueTree& tree);

    juce::AudioProcessorValueTreeState& valueTreeState;
    const StateLock& stateLock;
    juce::Value currentPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Service
