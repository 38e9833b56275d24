#pragma once
// Stand-in with the preset panel's interface until the real panel is merged; loads nothing.
#include "editor/LookAndFeels.h"
#include "processor/PresetManager.h"
#include <juce_gui_basics/juce_gui_basics.h>
class EqAudioProcessor;
namespace Gui
{
class PresetPanel : public juce::Component
{
public:
    PresetPanel (Service::PresetManager& manager, EqAudioProcessor& p, juce::Label& caption, juce::Label& value)
        : presetManager (manager), processor (p), presetNameLabel (&caption), detailLabel (&value)
    {
        addAndMakeVisible (factoryPresetBox);
        addAndMakeVisible (customPresetBox);
        auto all = presetManager.getAllPresets();
        auto [user, factory] = Service::PresetManager::splitPresetList (all);
        factoryPresetBox.addItemList (factory, 1);
        customPresetBox.addItemList (user, 1);
    }
    void selectPresetByName (const juce::String& name, bool silently)
    {
        for (int id = 1; id <= factoryPresetBox.getNumItems(); ++id)
            if (factoryPresetBox.getItemText (id - 1) == name)
            {
                factoryPresetBox.setSelectedId (id, silently ? juce::dontSendNotification : juce::sendNotificationAsync);
                return;
            }
    }
    int presetSlot = 1;
    juce::ComboBox factoryPresetBox, customPresetBox;
    Service::PresetManager& presetManager;
    EqAudioProcessor& processor;
    juce::Label* presetNameLabel;
    juce::Label* detailLabel;
};
} // namespace Gui
