// The central panel's five preset slots: a first click recalls the slot's preset, a further
// click on the selected slot shows or hides the preset bar.
#include "editor/CentralComponents.h"

#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"

#include <utility>

void CentralComponents::selectPresetSlot (CustomButton& button, bool silently)
{
    mainCaptionLabel.setVisible (true);

    const int index = presetButtons.indexOf (&button);
    if (index < 0)
        return;

    presetPanel.presetSlot = index + 1;
    presetPanel.selectPresetByName (processor.presetSlotNames[(size_t) index], silently);
}

void CentralComponents::presetButtonClicked (CustomButton& clicked)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    for (int index = 0; index < presetButtons.size(); ++index)
    {
        auto* b = presetButtons[index];
        if (b != &clicked)
        {
            b->switchOff();
            continue;
        }

        if (b->toggled == 0)
        {
            b->toggled = 1;
            selectPresetSlot (*b, false);
        }
        else
        {
            // A repeated click flips what the player sees, whatever an earlier editor or a
            // restored state left in the record; the first opening re-selects the slot's preset.
            const bool open = ! presetPanel.isVisible();
            if (open && std::exchange (processor.firstPresetPanelOpen, false))
                selectPresetSlot (*b, true);
            processor.presetPanelVisible = open;
        }

        presetPanel.setVisible (processor.presetPanelVisible);

        processor.lastPresetButtonIndex = index;
        valueTreeState.state.setProperty (StateProperty::lastPresetButton, index, nullptr);
        // The bar's state travels with the host state.
        valueTreeState.state.setProperty (StateProperty::presetVisibility, processor.presetPanelVisible.load(), nullptr);
    }
}
