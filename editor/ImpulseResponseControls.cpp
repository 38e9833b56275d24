// The central panel's impulse-response controls: the processor's two drop-downs, "<" and ">"
// across both lists, and the custom impulse-response file dialog.
#include "editor/CentralComponents.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"

#include "dsp/ImpulseResponse.h"

#include <vector>

namespace
{
juce::String refusalText (const juce::String& fileName, const juce::String& outcome = "The cabinet stays as it was.")
{
    return fileName + " cannot be used: choose a mono WAV file. " + outcome;
}
} // namespace

void CentralComponents::comboBoxChanged (juce::ComboBox* box)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    auto& state = valueTreeState.state;
    const int pickedId = box->getSelectedId();

    // The custom file the player saw under the item: a restore on a host thread may have given
    // the processor another list since.
    int customIndex = -1;
    if (box == customIrComboBox)
    {
        const auto path = processor.shownCustomImpulseResponsePath (pickedId - 1);
        if (path.isNotEmpty())
        {
            customIndex = processor.findCustomImpulseResponsePath (path);
            if (customIndex < 0)
            {
                // Its folder is no longer the custom list: taken as the dialog takes a file.
                customIrFileChosen (juce::File (path));
                return;
            }
            if (! customResponseUsable (customIndex))
            {
                // Not taken: whatever a restore chose meanwhile stays, and is shown.
                processor.showPendingImpulseResponseSelection();
                refuseCustomImpulseResponse (EqAudioProcessor::bareName (path));
                return;
            }
        }
    }

    // This choice is newer than what a restore on a host thread left for the drop-downs.
    processor.showPendingImpulseResponseListsOnly();
    processor.activeIrComboBox = box;

    if (box == factoryIrComboBox)
    {
        state.setProperty (StateProperty::lastTouchedDropdown, true, nullptr);
        const int k = pickedId - 1;
        const auto& responses = processor.getFactoryImpulseResponses();
        if (k >= 0 && k < (int) responses.size())
        {
            processor.publishImpulseResponse (responses[(size_t) k]);
            processor.irEnabled = true;
        }
        else
        {
            processor.irEnabled = false;
        }
        customIrComboBox->setSelectedId (customIrComboBox->getNumItems(), juce::dontSendNotification);
        EqAudioProcessor::setParameterNotifyingHost (valueTreeState, ParameterId::irSelection, (float) k);
        showIrMessage ({});
    }
    else if (box == customIrComboBox)
    {
        state.setProperty (StateProperty::lastTouchedDropdown, false, nullptr);
        if (customIndex >= 0)
        {
            processor.publishImpulseResponse (processor.getCustomImpulseResponses()[(size_t) customIndex]);
            processor.irEnabled = true;
            customIrComboBox->setSelectedId (customIndex + 1, juce::dontSendNotification);
            state.setProperty (StateProperty::customIR, processor.getCustomImpulseResponsePaths()[customIndex], nullptr);
            state.setProperty (StateProperty::customIrOff, false, nullptr);
        }
        else
        {
            // "Off", or nothing selected.
            processor.irEnabled = false;
            if (pickedId > 0)
                customIrComboBox->setSelectedId (customIrComboBox->getNumItems(), juce::dontSendNotification);
            state.setProperty (StateProperty::customIrOff, true, nullptr);
        }
        factoryIrComboBox->setSelectedId (factoryIrComboBox->getNumItems(), juce::dontSendNotification);
        lastUsableCustomIrId = customIrComboBox->getSelectedId();
        showIrMessage ({});
    }

    mainCaptionLabel.setText ({}, juce::dontSendNotification);
}

bool CentralComponents::customResponseUsable (int index) const
{
    return EqAudioProcessor::isUsableImpulseResponse (processor.getCustomImpulseResponses()[(size_t) index].get());
}

void CentralComponents::refuseCustomImpulseResponse (const juce::String& refusedName)
{
    showIrMessage (refusalText (refusedName));

    // Nothing is published or recorded: the drop-downs go back to what still plays.
    if (processor.activeIrComboBox == customIrComboBox)
        customIrComboBox->setSelectedId (lastUsableCustomIrId, juce::dontSendNotification);
    else
        customIrComboBox->setSelectedId (customIrComboBox->getNumItems(), juce::dontSendNotification);
}

void CentralComponents::showIrMessage (const juce::String& text)
{
    if (text.isEmpty())
        processor.refusedImpulseResponseFile.clear(); // a new choice was made
    irMessageLabel.setText (text, juce::dontSendNotification);
    irMessageLabel.setVisible (text.isNotEmpty() && factoryIrComboBox->isVisible());
}

void CentralComponents::impulseResponseChosenByProcessor (const juce::String& refusedPath)
{
    lastUsableCustomIrId = customIrComboBox->getSelectedId();
    if (refusedPath.isEmpty())
    {
        showIrMessage ({});
        return;
    }

    const juce::File refused (refusedPath);
    const bool cabinetOff = factoryIrComboBox->getSelectedId() == factoryIrComboBox->getNumItems();
    const auto outcome = cabinetOff ? juce::String ("The cabinet is now off.")
                                    : "The cabinet is now " + factoryIrComboBox->getText() + ".";
    showIrMessage (refused.existsAsFile() ? refusalText (refused.getFileName(), outcome)
                                          : refused.getFileName() + " cannot be found. " + outcome);
}

void CentralComponents::irButtonClicked (juce::Button& button)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    // A restore from a host thread that the drop-downs do not show yet is the starting point.
    processor.showPendingImpulseResponseSelection();

    if (&button == &nextIrButton || &button == &previousIrButton)
    {
        stepImpulseResponse (&button == &nextIrButton);
    }
    else if (&button == &customIrButton)
    {
        irFileChooser = makeIrFileChooser (juce::File());
        irFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [this] (const juce::FileChooser& chooser) { customIrFileChosen (chooser); });
    }
}

// "<" and ">" walk one ring: factory 1 ... factory "Off", custom 1 ... custom "Off", and round
// again. A list without items is skipped; with nothing selected the step starts at the edge of
// the active list. A custom file that cannot play is stepped over, and the message says so.
void CentralComponents::stepImpulseResponse (bool forward)
{
    struct Entry
    {
        juce::ComboBox* box;
        int id;
    };
    std::vector<Entry> ring;
    const int factoryCount = factoryIrComboBox->getNumItems();
    const int customCount = customIrComboBox->getNumItems();
    for (int id = 1; id <= factoryCount; ++id)
        ring.push_back ({ factoryIrComboBox, id });
    for (int id = 1; id <= customCount; ++id)
        ring.push_back ({ customIrComboBox, id });
    if (ring.empty())
        return;

    auto* active = processor.activeIrComboBox == customIrComboBox ? customIrComboBox : factoryIrComboBox;
    const int activeStart = active == factoryIrComboBox ? 0 : factoryCount;
    const int activeCount = active == factoryIrComboBox ? factoryCount : customCount;
    const int selectedId = active->getSelectedId();

    int position = -1;
    if (selectedId >= 1 && selectedId <= activeCount)
        position = activeStart + selectedId - 1;
    else
        position = forward ? activeStart - 1 : activeStart + activeCount;

    const int size = (int) ring.size();
    const int customResponseCount = (int) processor.getCustomImpulseResponses().size();
    juce::String skipped;
    for (int steps = 1; steps <= size; ++steps)
    {
        position += forward ? 1 : -1;
        const auto target = ring[(size_t) ((position % size + size) % size)];
        const int k = target.id - 1;
        if (target.box == customIrComboBox && k < customResponseCount && ! customResponseUsable (k))
        {
            if (skipped.isEmpty())
                skipped = customIrComboBox->getItemText (k);
            continue;
        }

        // Chosen here and now, so the message below is not cleared by a later notification.
        target.box->setSelectedId (target.id, juce::dontSendNotification);
        comboBoxChanged (target.box);
        if (skipped.isNotEmpty())
            showIrMessage (refusalText (skipped, "It was skipped."));
        return;
    }
}

std::unique_ptr<juce::FileChooser> CentralComponents::makeIrFileChooser (const juce::File& initial)
{
    return std::make_unique<juce::FileChooser> ("Select an Impulse Response File", initial, "*.wav", true, false);
}

void CentralComponents::customIrFileChosen (const juce::FileChooser& chooser)
{
    customIrFileChosen (chooser.getResult());
}

void CentralComponents::customIrFileChosen (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return;
    const StateLock::ScopedLockType lock (processor.getStateLock());
    processor.showPendingImpulseResponseSelection();

    // A file the reader refuses changes nothing: the folder is not scanned and the response
    // that plays stays.
    const auto response = dsp::loadImpulseResponseFile (path.toStdString(), EqAudioProcessor::modelSampleRate);
    if (! EqAudioProcessor::isUsableImpulseResponse (response.get()))
    {
        showIrMessage (refusalText (file.getFileName()));
        return;
    }

    processor.scanCustomImpulseResponseFolder (path);
    processor.rebuildCustomImpulseResponses (processor.getCurrentSampleRate());

    // Found by its path, so the platform's own file names decide, whatever separator it uses.
    const int index = processor.findCustomImpulseResponsePath (path);
    if (index >= 0 && index < (int) processor.getCustomImpulseResponses().size())
    {
        processor.publishImpulseResponse (processor.getCustomImpulseResponses()[(size_t) index]);
        processor.irEnabled = true;
        valueTreeState.state.setProperty (StateProperty::customIrOff, false, nullptr);
        customIrComboBox->setSelectedId (index + 1, juce::dontSendNotification);
        lastUsableCustomIrId = index + 1;
    }

    factoryIrComboBox->setSelectedId (factoryIrComboBox->getNumItems(), juce::dontSendNotification);
    valueTreeState.state.setProperty (StateProperty::customIR, path, nullptr);
    valueTreeState.state.setProperty (StateProperty::lastTouchedDropdown, false, nullptr);
    processor.activeIrComboBox = customIrComboBox;
    mainCaptionLabel.setText ({}, juce::dontSendNotification);
    mainValueLabel.setText ({}, juce::dontSendNotification);
    showIrMessage ({});
}
