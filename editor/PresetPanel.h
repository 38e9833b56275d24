#pragma once

#include "editor/LookAndFeels.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

struct PresetPanelProbe;

namespace Gui
{

// The preset bar: Save, step back, the factory and the user presets, step on, Delete. Choosing a
// preset loads it with a fade-in, stores it in the current preset slot and sends the editor back
// to its first page. Message thread only.
class PresetPanel : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    PresetPanel (Service::PresetManager& presetManager, EqAudioProcessor& processor, juce::Label& presetNameLabel,
                 juce::Label& detailLabel);
    ~PresetPanel() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void saveDialogFinished (const juce::FileChooser& chooser);
    void refreshAfterPresetLoad();
    void loadPresetList (bool clearSelection, juce::NotificationType notification);
    void selectPresetIndex (int index, juce::NotificationType notification);
    void selectPresetByName (const juce::String& name, bool silently);

    // Stores a chosen preset's name as the name of the current slot (1 to 5; another slot stores
    // nothing).
    void storePresetInCurrentSlot (const juce::String& name);

    // The preset name a file picked in the save dialog stands for: the name as typed, without the
    // preset extension and the spaces around it. Only the name counts; the preset always goes
    // into the preset folder.
    static juce::String presetNameForFile (const juce::File& chosen);

    // Preset slot (1 to 5) whose name a chosen preset replaces; set by the preset-slot buttons.
    int presetSlot = 1;

private:
    friend struct ::PresetPanelProbe;

    void configureButton (juce::TextButton& button, const juce::String& text);
    void configureBox (juce::ComboBox& box, const juce::String& textWhenNothingSelected);

    void launchSaveDialog();
    void saveAs (const juce::File& chosen);
    void overwriteAnswered (const juce::String& name, bool overwrite);
    void saveUnder (const juce::String& name);
    void stepPreset (bool forward);
    void deleteCurrentPreset();
    void deleteAnswered (const juce::String& name, bool confirmed);
    void loadChosenPreset (const juce::String& name);
    void requestFadeIn();
    void refuseUnreadablePreset (const juce::String& name);
    void presetChosen (const juce::String& name);
    bool listsHold (const juce::String& name) const;

    void showRefusal (const juce::String& title, const juce::String& message);
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                       std::function<void (PresetPanel&, bool)> answered);

    static bool isFactoryPresetName (const juce::String& name);

    CustomLookAndFeel panelLookAndFeel;
    juce::Label* presetNameLabel = nullptr;
    juce::Label* detailLabel = nullptr;
    juce::TextButton saveButton, deleteButton, previousPresetButton, nextPresetButton;
    juce::ComboBox factoryPresetBox, customPresetBox;
    Service::PresetManager& presetManager;
    std::unique_ptr<juce::FileChooser> fileChooser;
    EqAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};

} // namespace Gui
