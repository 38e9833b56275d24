// The host state chunk: the parameter state tree as JUCE's binary XML form.
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "processor/FactoryPresets.h"
#include "processor/StateDocument.h"
#include "processor/StateProperties.h"

void EqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host may ask from any thread, while the editor or a restore writes the tree.
    const StateLock::ScopedLockType lock (stateLock);
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void EqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Chunks are outside input: a refused one changes nothing at all.
    auto xml = StateDocument::parseChunk (data, sizeInBytes);
    if (xml == nullptr)
        return;
    StateDocument::replaceNonFiniteParameterValues (*xml, valueTreeState);
    auto state = juce::ValueTree::fromXml (*xml);

    const StateLock::ScopedLockType lock (stateLock);

    // The restored tree is brought into shape before it becomes the state: a host thread must
    // not write the shared tree while the message thread's listeners may be reading it, and
    // replaceState is the one change JUCE keeps apart from its own.

    // Slot and page indices pick buttons: anything outside their range is brought into it.
    lastPresetButtonIndex = juce::jlimit (0, 4, (int) state.getProperty (StateProperty::lastPresetButton, 0));
    state.setProperty (StateProperty::lastPresetButton, lastPresetButtonIndex.load(), nullptr);
    lastBottomButtonIndex = juce::jlimit (0, 4, (int) state.getProperty (StateProperty::lastBottomButton, 0));
    state.setProperty (StateProperty::lastBottomButton, lastBottomButtonIndex.load(), nullptr);

    // Written back as on/off, so that it travels on with the host state.
    presetPanelVisible = (bool) state.getProperty (StateProperty::presetVisibility, false);
    state.setProperty (StateProperty::presetVisibility, presetPanelVisible.load(), nullptr);

    // A slot stored under its factory default keeps the name it has here.
    static_assert (std::size (StateProperty::slotNames) == std::tuple_size<decltype (presetSlotNames)>::value);
    for (size_t n = 0; n < presetSlotNames.size(); ++n)
    {
        const juce::Identifier property (StateProperty::slotNames[n]);
        if (state.hasProperty (property) && (int) n < factoryPresetCount
            && state.getProperty (property).toString() == juce::String (factoryPresetNames[n]))
            state.setProperty (property, presetSlotNames[n], nullptr);
    }
    for (size_t n = 0; n < presetSlotNames.size(); ++n)
    {
        const juce::Identifier property (StateProperty::slotNames[n]);
        if (state.hasProperty (property))
            presetSlotNames[n] = state.getProperty (property).toString();
    }

    // The editor knows two scales; any other stored value counts as none.
    const double storedScale = (double) state.getProperty (StateProperty::size, 0.0);
    if (state.hasProperty (StateProperty::size) && (storedScale == 1.0 || storedScale == 0.75))
        uiScale = storedScale;
    else
        state.setProperty (StateProperty::size, 0.75, nullptr);

    // The impulse-response catalogue reads it as true when absent.
    if (! state.hasProperty (StateProperty::lastTouchedDropdown))
        state.setProperty (StateProperty::lastTouchedDropdown, true, nullptr);

    valueTreeState.replaceState (state);

    // The editor changes only on the message thread; from a host thread the scale and the
    // page, slot and bar wait for the editor's next timer tick (it hears of the new tree). Its
    // new size reaches the host, so it is shown once the lock is released.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        stateLock.whenReleased ([this] {
            if (auto* editor = openEditor)
            {
                editor->scale = uiScale;
                editor->setScale();
                const StateLock::ScopedLockType relocked (stateLock);
                editor->restorePresetButtonSelection();
            }
        });
    }
    else
    {
        pendingEditorScale.store (uiScale);
    }

    selectAmpModelKeepingAmpSmooth();
    // The impulse-response catalogue picks the drop-down touched last and its stored choice.
    rebuildFactoryImpulseResponses (currentSampleRate);
    restoreImpulseResponseSelection();
}
