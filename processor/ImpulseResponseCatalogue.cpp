// The factory and custom impulse-response lists, their drop-downs and the stored selection
// (under the state lock; the drop-downs themselves change on the message thread only).
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/StateProperties.h"

#include "dsp/FactoryImpulseResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <BinaryData.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace
{
// The factory responses as embedded, shared by every processor in the process: they only keep
// the samples for the builds at each host rate and never run. Freed with the last user.
std::shared_ptr<dsp::ImpulseResponse> sharedFactorySource (int index, const char* resource, int size)
{
    static std::mutex lock;
    static std::map<std::pair<int, const char*>, std::weak_ptr<dsp::ImpulseResponse>> sources;

    const std::lock_guard<std::mutex> guard (lock);
    auto& entry = sources[{ index, resource }];
    auto source = entry.lock();
    if (source == nullptr)
    {
        source = std::make_shared<dsp::ImpulseResponse> (dsp::parseFactoryImpulseResponse (resource, (size_t) size),
                                                         dsp::factoryImpulseResponseSampleRate);
        entry = source;
    }
    return source;
}
} // namespace

std::shared_ptr<dsp::ImpulseResponse> EqAudioProcessor::makeImpulseResponse (const dsp::ImpulseResponse& source, double sampleRate)
{
    // Its buffers come when it is first handed to the audio thread (publishImpulseResponse).
    return std::make_shared<dsp::ImpulseResponse> (source, sampleRate);
}

std::shared_ptr<dsp::ImpulseResponse> EqAudioProcessor::loadImpulseResponse (const juce::String& path, double sampleRate)
{
    return dsp::loadImpulseResponseFile (path.toStdString(), sampleRate);
}

void EqAudioProcessor::loadFactoryImpulseResponses()
{
    factoryImpulseResponses.resize ((size_t) factoryImpulseResponseCount);
    factoryImpulseResponseSources.resize ((size_t) factoryImpulseResponseCount);
    for (int i = 1; i <= factoryImpulseResponseCount; ++i)
        loadFactoryImpulseResponse (i, dsp::factoryImpulseResponseSampleRate);
}

void EqAudioProcessor::loadFactoryImpulseResponse (int index, double sampleRate)
{
    const auto name = "Vantrel_" + juce::String (index) + "_bin";
    int size = 0;
    const char* resource = BinaryData::getNamedResource (name.toRawUTF8(), size);
    if (resource == nullptr || size <= 0)
        return;

    auto source = sharedFactorySource (index, resource, size);
    factoryImpulseResponses[(size_t) index - 1] = makeImpulseResponse (*source, sampleRate);
    factoryImpulseResponseSources[(size_t) index - 1] = std::move (source);
}

void EqAudioProcessor::prepareImpulseResponseForPlaying (dsp::ImpulseResponse& response)
{
    // Never one the audio thread holds: a response is prepared before its first hand-over, and
    // its buffers go only once nothing but its list holds it (restUnplayedImpulseResponses).
    if (! response.isPrepared ((size_t) maxBlockSize))
        response.prepare (1, (size_t) maxBlockSize); // the audio thread must never size its buffers
}

void EqAudioProcessor::restUnplayedImpulseResponses()
{
    for (auto* list : { &factoryImpulseResponses, &customImpulseResponses })
        for (auto& response : *list)
            // The audio thread only swaps responses through the hand-off slot: the reference
            // before last went with a node from the retired list, after the audio thread's last
            // block on the response.
            if (response != nullptr && response.use_count() == 1 && response->isPrepared ((size_t) maxBlockSize))
                response->releaseBuffers();
}

void EqAudioProcessor::fillFactoryIrComboBox()
{
    for (int i = 1; i <= factoryImpulseResponseCount; ++i)
        factoryIrComboBox.addItem ("Vantrel " + juce::String (i), i);
    factoryIrComboBox.addItem ("Off", factoryImpulseResponseCount + 1);
}

void EqAudioProcessor::rebuildFactoryImpulseResponses (double sampleRate)
{
    const StateLock::ScopedLockType lock (stateLock);
    for (size_t i = 0; i < factoryImpulseResponseSources.size(); ++i)
        if (factoryImpulseResponseSources[i] != nullptr)
            factoryImpulseResponses[i] = makeImpulseResponse (*factoryImpulseResponseSources[i], sampleRate);
}

void EqAudioProcessor::rebuildCustomImpulseResponses (double sampleRate)
{
    const StateLock::ScopedLockType lock (stateLock);
    for (size_t i = 0; i < customImpulseResponses.size(); ++i)
        if (customImpulseResponseSources[i] != nullptr)
            customImpulseResponses[i] = makeImpulseResponse (*customImpulseResponseSources[i], sampleRate);
}

void EqAudioProcessor::rebuildImpulseResponsesForRate (bool rateChanged)
{
    rebuildFactoryImpulseResponses (currentSampleRate);
    rebuildCustomImpulseResponses (currentSampleRate);

    // The response in use was built for the old rate: its rebuilt counterpart takes over.
    if (rateChanged)
    {
        if (factoryImpulseResponseInUse >= 0)
            publishImpulseResponse (factoryImpulseResponses[(size_t) factoryImpulseResponseInUse]);
        else if (customImpulseResponseInUse >= 0)
            publishImpulseResponse (customImpulseResponses[(size_t) customImpulseResponseInUse]);
    }
}

juce::String EqAudioProcessor::bareName (const juce::String& path)
{
#if JUCE_WINDOWS
    // Windows takes "/" as well, and paths handed out by JUCE or typed by users may use either.
    const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
#else
    const int separator = path.lastIndexOfChar ('/');
#endif
    const int dot = path.lastIndexOfChar ('.');
    if (dot > separator + 1)
        return path.substring (separator + 1, dot);
    return path.substring (separator + 1);
}

bool EqAudioProcessor::compareFileNames (const juce::File& a, const juce::File& b)
{
    return bareName (a.getFullPathName()).toUpperCase().compare (bareName (b.getFullPathName()).toUpperCase()) < 0;
}

juce::StringArray EqAudioProcessor::scanCustomImpulseResponseFolder (const juce::String& path)
{
    const StateLock::ScopedLockType lock (stateLock);
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (path.isEmpty() || file == juce::File() || file.isDirectory() || ! file.exists())
    {
        publishImpulseResponse (nullptr);
        return {};
    }

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    if (files.isEmpty())
        return {};
    std::stable_sort (files.begin(), files.end(), compareFileNames);

    const auto n = (size_t) files.size();
    customImpulseResponseInUse = -1; // its entry may now be another file
    customImpulseResponsePaths.clear();
    customImpulseResponseSources.assign (n, nullptr);
    customImpulseResponses.assign (n, nullptr);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::StringArray names;
    for (size_t m = 0; m < n; ++m)
    {
        const auto fullPath = files.getReference ((int) m).getFullPathName();
        names.add (bareName (fullPath));

        // A pipe, device or socket named *.wav is listed like an unreadable file but never
        // opened: opening it could block for ever.
        std::error_code error;
        const bool regular = std::filesystem::is_regular_file (std::filesystem::u8path (fullPath.toStdString()), error);
        double rate = 48000.0;
        if (std::unique_ptr<juce::AudioFormatReader> reader { regular ? formats.createReaderFor (files.getReference ((int) m)) : nullptr })
            rate = reader->sampleRate;

        customImpulseResponseSources[m] = dsp::loadImpulseResponseFile (fullPath.toStdString(), rate);
        customImpulseResponses[m] = loadImpulseResponse (fullPath, rate);
        customImpulseResponsePaths.add (fullPath);
    }

    IrDropDownView view;
    view.customItemsChanged = true;
    view.customItems = names;
    view.customPaths = customImpulseResponsePaths;
    showOnIrDropDowns (std::move (view));

    names.add ("Off");
    return names;
}

int EqAudioProcessor::findCustomImpulseResponsePath (const juce::String& path) const
{
    const StateLock::ScopedLockType lock (stateLock);
    if (! juce::File::isAbsolutePath (path))
        return -1;
    const auto wanted = juce::File (path).getFullPathName();
    for (int i = 0; i < customImpulseResponsePaths.size(); ++i)
        if (juce::File (customImpulseResponsePaths[i]).getFullPathName() == wanted)
            return i;
    return -1;
}

void EqAudioProcessor::selectCustomImpulseResponse (int itemId, int customItemId)
{
    const StateLock::ScopedLockType lock (stateLock);
    IrDropDownView view;
    if (itemId == factoryImpulseResponseCount + 1)
    {
        scanCustomImpulseResponseFolder (valueTreeState.state.getProperty (StateProperty::customIR).toString());
        view.custom = { customItemId, true };
    }
    else
    {
        view.factory = { itemId, true };
    }
    showOnIrDropDowns (std::move (view));
}

void EqAudioProcessor::publishFactoryImpulseResponseSelection (int selection)
{
    if (selection >= 0 && selection < (int) factoryImpulseResponses.size())
    {
        publishImpulseResponse (factoryImpulseResponses[(size_t) selection]);
        irEnabled.store (true);
    }
    else
    {
        irEnabled.store (false);
    }
}

void EqAudioProcessor::followIrSelectionParameter()
{
    // A custom response chosen last stays: "ir selection" only speaks for the factory list.
    if (activeIrComboBox != &factoryIrComboBox)
        return;

    const int selection = (int) valueTreeState.getRawParameterValue (ParameterId::irSelection)->load();
    if (factoryIrComboBox.getSelectedId() != selection + 1)
    {
        publishFactoryImpulseResponseSelection (selection);
        IrDropDownView view;
        view.choiceMade = true;
        view.factory.id = selection + 1;
        showOnIrDropDowns (std::move (view));
    }
}

bool EqAudioProcessor::isUsableImpulseResponse (const dsp::ImpulseResponse* response)
{
    return response != nullptr && response->getLoadStatus() == 0 && response->getNumTaps() > 0;
}

void EqAudioProcessor::restoreImpulseResponseSelection()
{
    const StateLock::ScopedLockType lock (stateLock);
    auto& state = valueTreeState.state;
    const auto customIR = state.getProperty (StateProperty::customIR).toString();
    if (customIR.isNotEmpty())
    {
        scanCustomImpulseResponseFolder (customIR);
        rebuildCustomImpulseResponses (currentSampleRate);
    }

    if (! state.hasProperty (StateProperty::lastTouchedDropdown))
        state.setProperty (StateProperty::lastTouchedDropdown, true, nullptr);
    const bool lastTouchedFactory = (bool) state.getProperty (StateProperty::lastTouchedDropdown);

    IrDropDownView view;
    view.choiceMade = true;
    view.customActive = ! lastTouchedFactory;

    // The factory choice that "ir selection" names, as a fresh instance makes it.
    const auto chooseFactory = [this, &view] {
        const int selection = (int) valueTreeState.getRawParameterValue (ParameterId::irSelection)->load();
        publishFactoryImpulseResponseSelection (selection);
        view.customActive = false;
        view.factory.id = selection + 1;
        view.custom.id = IrDropDownView::lastItem;
    };

    if (lastTouchedFactory)
    {
        chooseFactory();
    }
    else if (customIR.isEmpty())
    {
        const int itemCount = customImpulseResponsePaths.isEmpty() ? 0 : customImpulseResponsePaths.size() + 1;
        const int option = juce::jlimit (0, itemCount, (int) state.getProperty (StateProperty::customIROption));
        selectCustomImpulseResponse (factoryImpulseResponseCount + 1, option); // clears the cabinet
    }
    else if ((bool) state.getProperty (StateProperty::customIrOff))
    {
        irEnabled.store (false);
        view.factory.id = factoryImpulseResponseCount + 1;
        view.custom.id = IrDropDownView::lastItem;
    }
    else if (const int index = findCustomImpulseResponsePath (customIR);
             index >= 0 && isUsableImpulseResponse (customImpulseResponses[(size_t) index].get()))
    {
        // The processor hands the restored choice over itself, so it plays with the editor closed.
        publishImpulseResponse (customImpulseResponses[(size_t) index]);
        irEnabled.store (true);
        view.factory.id = factoryImpulseResponseCount + 1;
        view.custom.id = index + 1;
    }
    else
    {
        // The stored file is gone or can no longer be read: it must not play silence while the
        // drop-downs name it. The stored choice stays, so a repaired file comes back with it.
        chooseFactory();
        view.refusedFile = customIR;
    }

    showOnIrDropDowns (std::move (view));
}

void EqAudioProcessor::showOnIrDropDowns (IrDropDownView view)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // An earlier restore from another thread goes first, so the later choice is shown.
        showPendingImpulseResponseSelection();
        applyIrDropDownView (view);
        return;
    }

    if (irDropDownViewPending)
    {
        // What this view leaves alone, the earlier one still sets.
        const auto& earlier = pendingIrDropDownView;
        if (! view.customItemsChanged && earlier.customItemsChanged)
        {
            view.customItemsChanged = true;
            view.customItems = earlier.customItems;
            view.customPaths = earlier.customPaths;
        }
        if (view.factory.id == IrDropDownView::keep)
            view.factory = earlier.factory;
        if (view.custom.id == IrDropDownView::keep)
            view.custom = earlier.custom;
        if (! view.choiceMade && earlier.choiceMade)
        {
            view.choiceMade = true;
            view.customActive = earlier.customActive;
            view.refusedFile = earlier.refusedFile;
        }
    }
    pendingIrDropDownView = std::move (view);
    irDropDownViewPending = true;
}

void EqAudioProcessor::showPendingImpulseResponseSelection()
{
    const StateLock::ScopedLockType lock (stateLock);
    if (! std::exchange (irDropDownViewPending, false))
        return;

    const auto view = std::exchange (pendingIrDropDownView, {});
    applyIrDropDownView (view);
}

void EqAudioProcessor::showPendingImpulseResponseListsOnly()
{
    const StateLock::ScopedLockType lock (stateLock);
    // What the restore chose is dropped; the lists it scanned stay.
    pendingIrDropDownView.factory = {};
    pendingIrDropDownView.custom = {};
    pendingIrDropDownView.choiceMade = false;
    showPendingImpulseResponseSelection();
}

juce::String EqAudioProcessor::shownCustomImpulseResponsePath (int index) const
{
    const StateLock::ScopedLockType lock (stateLock);
    return shownCustomImpulseResponsePaths[index]; // empty outside the list
}

void EqAudioProcessor::applyIrDropDownView (const IrDropDownView& view)
{
    if (view.customItemsChanged)
    {
        shownCustomImpulseResponsePaths = view.customPaths;
        customIrComboBox.clear (juce::dontSendNotification);
        for (int m = 0; m < view.customItems.size(); ++m)
            customIrComboBox.addItem (view.customItems[m], m + 1);
        customIrComboBox.addItem ("Off", view.customItems.size() + 1);
    }

    const auto select = [] (juce::ComboBox& box, IrDropDownView::Selection selection) {
        int id = selection.id;
        if (id == IrDropDownView::lastItem)
            id = box.getNumItems() > 0 ? box.getItemId (box.getNumItems() - 1) : IrDropDownView::keep;
        if (id != IrDropDownView::keep)
            box.setSelectedId (id, selection.notify ? juce::sendNotificationAsync : juce::dontSendNotification);
    };
    select (factoryIrComboBox, view.factory);
    select (customIrComboBox, view.custom);

    if (! view.choiceMade)
        return;

    activeIrComboBox = view.customActive ? &customIrComboBox : &factoryIrComboBox;
    refusedImpulseResponseFile = view.refusedFile;
    if (auto* editor = openEditor)
        editor->centralComponents.impulseResponseChosenByProcessor (view.refusedFile);
}
