#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/FactoryPresetInstallation.h"
#include "processor/FactoryPresets.h"
#include "processor/StateProperties.h"

#include <cmath>
#include <functional>
#include <type_traits>

namespace
{
// Rates outside this range are refused by prepareToPlay: buffers sized from the rate would not
// fit (or would not make sense) beyond it.
constexpr double maximumSampleRate = 768000.0;
constexpr int reverbRingSize = SchroederReverb::ringSize;
constexpr int parameterPollIntervalMs = 30;

constexpr float smootherRampSeconds = 0.2f;
constexpr double crossfadeSeconds = 0.2;
constexpr double fadeInSeconds = 0.5;
constexpr double meterFallSeconds = 0.5;
// The crossfade's one-pole low-pass, designed by the bilinear transform.
constexpr double crossfadeFilterCornerHz = 3000.0;
// Between the reverb's write and read positions.
constexpr double reverbPreDelaySeconds = 0.035;
} // namespace

EqAudioProcessor::EqAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      reverbEngine (createReverb (1.0f, 0.0f, 0.55f, 0.9f)),
      messageThreadObjects (std::make_unique<MessageThreadObjects>()),
      presetSlotNames { factoryPresetNames[0], factoryPresetNames[1], factoryPresetNames[2], factoryPresetNames[3],
                        factoryPresetNames[4] },
      valueTreeState (*this, nullptr, stateType, buildParameterLayout()),
      activeIrComboBox (&messageThreadObjects->factoryIrComboBox),
      factoryIrComboBox (messageThreadObjects->factoryIrComboBox),
      customIrComboBox (messageThreadObjects->customIrComboBox)
{
    // With the message thread held (or this one), no callback of the timer has run or can be
    // under way, so it stays stopped. Should the hold have failed, the message thread stops it
    // once more at the first tick (timerCallback).
    parameterStateTimer().stopTimer();
    parameterStateTimerStopped.store (parameterStateBuildHold->isHeld());
    parameterStateBuildHold.reset();

    // Nothing else sees this processor yet, but what it calls expects the lock held.
    const StateLock::ScopedLockType lock (stateLock);

    auto& root = valueTreeState.state;
    root.setProperty (StateProperty::presetName, "", nullptr);
    root.setProperty (StateProperty::version, JucePlugin_VersionString, nullptr);
    root.setProperty (StateProperty::presetPath, "", nullptr);
    // The values a restore would write back when they are absent, so that restoring a saved
    // state and saving again gives the same chunk.
    root.setProperty (StateProperty::lastPresetButton, 0, nullptr);
    root.setProperty (StateProperty::lastBottomButton, 0, nullptr);
    root.setProperty (StateProperty::presetVisibility, presetPanelVisible.load(), nullptr);
    root.setProperty (StateProperty::size, uiScale.load(), nullptr);

    presetManager = std::make_unique<Service::PresetManager> (valueTreeState, stateLock);

    loadAmpModels();
    loadFactoryImpulseResponses();

    // The model the parameters name, chosen as a restore chooses it, with nothing to fade from.
    selectAmpModelKeepingAmpSmooth();
    crossfadeRequested.store (false, std::memory_order_release);
    previousAmpModel = ampModels[(size_t) ampModelIndex.load()];
    HandOffSlot<neural::DSP>::hold (fadingAmpModelHold, previousAmpModel);

    irInputBuffer.assign ((size_t) maxBlockSize, 0.0);

    gateTrigger.registerGain (&gateGain);
    gateTrigger.prepare (1, (size_t) maxBlockSize); // also sizes the registered gain

    customIrComboBox.setTextWhenNothingSelected ("Custom IRs");
    factoryIrComboBox.setTextWhenNothingSelected ("Factory IRs");
    fillFactoryIrComboBox();

    for (int n = 1; n <= factoryPresetCount; ++n)
        installFactoryPreset (*presetManager, n);

    reverbReadIndex = 0;
    reverbRingLeft.assign ((size_t) reverbRingSize, 0.0f);
    reverbRingRight.assign ((size_t) reverbRingSize, 0.0f);

    eq1Value = valueTreeState.getRawParameterValue (ParameterId::eq1);
    eq2Value = valueTreeState.getRawParameterValue (ParameterId::eq2);
    inputGainValue = valueTreeState.getRawParameterValue (ParameterId::inputGain);
    noiseGateValue = valueTreeState.getRawParameterValue (ParameterId::noiseGate);
    ampSmoothValue = valueTreeState.getRawParameterValue (ParameterId::ampSmooth);
    reverbValue = valueTreeState.getRawParameterValue (ParameterId::reverb);
    outputGainValue = valueTreeState.getRawParameterValue (ParameterId::outputGain);
    ampSmoothParameter = valueTreeState.getParameter (ParameterId::ampSmooth);
    delayMixValue = valueTreeState.getRawParameterValue (ParameterId::delayMix);

    for (int c = 0; c < 2; ++c)
        delayLines.push_back (std::make_unique<DelayLine> (48000.0));

    restoreImpulseResponseSelection();

    // Host automation and restored states reach the model and the cabinet without an editor,
    // and every change reaches the tree at the next tick.
    forEachParameterId ([this] (const juce::String& id) { valueTreeState.addParameterListener (id, this); });
    messageThreadObjects->startTimer (parameterPollIntervalMs, [this] { timerCallback(); });
}

EqAudioProcessor::~EqAudioProcessor()
{
    // Hosts may close an instance on a thread of their own. A tick under way on the message
    // thread (it brings parameter values into the tree, calling the tree's listeners) finishes
    // first, and none starts afterwards.
    messageThreadObjects->stopCallbacks();
    if (! parameterStateTimerStopped.load())
    {
        // Stopped from another thread, a callback that the message thread has already picked
        // would still run, on a freed instance: the message thread is held meanwhile. Should it
        // not come in time, the timer is stopped all the same; then it has been stopped since
        // construction, and only a callback picked as it was built could be under way.
        const BoundedMessageManagerLock hold (messageThreadWaitLimitMs);
        parameterStateTimer().stopTimer();
    }
    forEachParameterId ([this] (const juce::String& id) { valueTreeState.removeParameterListener (id, this); });
    {
        const StateLock::ScopedLockType lock (stateLock);
        ampModelLoader.reset(); // its builds are of no use any more
        releaseRetiredObjects();
    }
    // The drop-downs may have a notification on its way: they go on the message thread.
    MessageThreadObjects::destroy (std::move (messageThreadObjects));
}

void EqAudioProcessor::forEachParameterId (const std::function<void (const juce::String&)>& use) const
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            use (ranged->paramID);
}

juce::Timer& EqAudioProcessor::parameterStateTimer() noexcept
{
    // The timer is a private base of the parameter state: only a C-style cast reaches it.
    static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    return (juce::Timer&) valueTreeState;
}

bool EqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* EqAudioProcessor::createEditor()
{
    if (wrapperType == wrapperType_Standalone && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (0)))
            window->setUsingNativeTitleBar (true);

    std::unique_ptr<EqAudioProcessorEditor> editor;
    {
        const StateLock::ScopedLockType lock (stateLock);
        editor = std::make_unique<EqAudioProcessorEditor> (*this, valueTreeState);
        openEditor = editor.get();
    }
    // It may restart the standalone program's device, which prepares this processor again on
    // the device's terms: not while holding the lock.
    editor->initialiseStandaloneBufferSize();
    return editor.release();
}

void EqAudioProcessor::editorClosing (const EqAudioProcessorEditor& editor)
{
    const StateLock::ScopedLockType lock (stateLock);
    if (openEditor == &editor)
        openEditor = nullptr;
}

void EqAudioProcessor::setPresetSlotName (int slot, const juce::String& name)
{
    if (slot < 1 || slot > (int) presetSlotNames.size())
        return;
    const StateLock::ScopedLockType lock (stateLock);
    presetSlotNames[(size_t) slot - 1] = name;
    valueTreeState.state.setProperty ("p" + juce::String (slot) + "n", name, nullptr);
}

void EqAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host that reports no usable rate gets the processor as it was.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maximumSampleRate)
        return;

    const StateLock::ScopedLockType lock (stateLock);
    const double fs = sampleRate;
    const float fsFloat = (float) fs;
    const bool rateChanged = fs != currentSampleRate;

    equaliser.retune (fs);

    smootherRampLength = (int) std::floor (fs * (double) smootherRampSeconds);
    for (auto* smoother : { &inputGainSmoother, &outputGainSmoother, &eq1Smoother, &eq2Smoother })
    {
        smoother->reset (smootherRampLength);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    // The counters keep their positions; the audio callback ends a fade or crossfade whose
    // counter a shorter length has overtaken.
    crossfadeLength = (std::uint32_t) (crossfadeSeconds * fs);
    fadeInLength = (std::uint32_t) (fadeInSeconds * fs);

    crossfadeFilterK = (float) std::tan (juce::MathConstants<double>::pi * crossfadeFilterCornerHz / (double) fsFloat);
    const float k = crossfadeFilterK;
    crossfadeFilter.b0 = crossfadeFilter.b1 = k / (k + 1.0f);
    crossfadeFilter.a1 = (k - 1.0f) / (k + 1.0f);
    crossfadeFilter.x1 = crossfadeFilter.y1 = 0.0f;

    meterRampLength = (int) std::floor (meterFallSeconds * fs);
    inputLevel.reset (meterRampLength);
    outputLevel.reset (meterRampLength);

    currentSampleRate = fs;

    // The pre-delay, kept inside the rings.
    reverbReadIndex = 0;
    reverbWriteIndex = juce::jmin ((int) (reverbPreDelaySeconds * fs), reverbRingSize - 1);

    activeModelWrapper.prepare (fs);
    previousModelWrapper.prepare (fs);
    // Away from the model's rate its converters delay the output by a fractional number of
    // samples; the nearest whole number leaves the host's compensation less than half a sample
    // out. Both wrappers run at the same rate, so a crossfade keeps the same delay.
    // The host hears of it once the lock is released: it may take a lock of its own meanwhile.
    const int latency = fs == modelSampleRate ? 0 : (int) std::lround (activeModelWrapper.getLatency());
    stateLock.whenReleased ([this, latency] { setLatencySamples (latency); });

    rebuildImpulseResponsesForRate (rateChanged);

    // Both lines, whatever the layout: a later switch to stereo then finds line 1 at this rate.
    for (auto& line : delayLines)
        line->prepare (fs);
}

void EqAudioProcessor::publishAmpModel (std::shared_ptr<neural::DSP> model)
{
    const StateLock::ScopedLockType lock (stateLock);
    // An entry that failed to load only drops an untaken choice; the playing model stays.
    if (model == nullptr)
        pendingAmpModel.withdraw();
    else
        pendingAmpModel.publish (std::move (model));
}

void EqAudioProcessor::publishImpulseResponse (std::shared_ptr<dsp::ImpulseResponse> impulseResponse)
{
    const StateLock::ScopedLockType lock (stateLock);
    const auto indexIn = [&impulseResponse] (const std::vector<std::shared_ptr<dsp::ImpulseResponse>>& list) {
        for (size_t i = 0; i < list.size(); ++i)
            if (impulseResponse != nullptr && list[i] == impulseResponse)
                return (int) i;
        return -1;
    };
    factoryImpulseResponseInUse = indexIn (factoryImpulseResponses);
    customImpulseResponseInUse = indexIn (customImpulseResponses);
    if (impulseResponse != nullptr)
        prepareImpulseResponseForPlaying (*impulseResponse);
    pendingImpulseResponse.publish (std::move (impulseResponse));
}

void EqAudioProcessor::releaseRetiredObjects()
{
    const StateLock::ScopedLockType lock (stateLock);
    pendingAmpModel.releaseRetired();
    pendingImpulseResponse.releaseRetired();
    restUnplayedAmpModels();
    restUnplayedImpulseResponses();
}

void EqAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // May run on the audio thread (host automation): only flags here, the work follows on the
    // message thread.
    parameterValuesChanged.store (true);
    if (parameterID == ParameterId::irSelection)
        irSelectionChanged.store (true);
    else if (parameterID == ParameterId::ampGain || parameterID == ParameterId::isAmp1)
        ampSelectionChanged.store (true);
}

void EqAudioProcessor::setParameterNotifyingHost (juce::AudioProcessorValueTreeState& state,
                                                  juce::StringRef parameterId, float value)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const float normalised = parameter->convertTo0to1 (value);
    const auto set = [parameter, normalised] {
        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);
    };
    if (auto* processor = dynamic_cast<EqAudioProcessor*> (&state.processor))
        processor->stateLock.whenReleased (set);
    else
        set();
}

void EqAudioProcessor::timerCallback()
{
    if (! parameterStateTimerStopped.load())
    {
        // No callback of the parameter state's timer can be under way here.
        parameterStateTimer().stopTimer();
        parameterStateTimerStopped.store (true);
    }
    // The parameter state's way of bringing parameter values into its tree (under its own lock,
    // which host threads' saves and restores take too).
    if (parameterValuesChanged.exchange (false))
        valueTreeState.copyState();

    // A restore on a host thread may hold the lock for a while: the message thread does not
    // wait for it, the next tick does the work.
    const StateLock::ScopedTryLockType lock (stateLock);
    if (! lock.isLocked())
        return;

    showPendingImpulseResponseSelection();
    collectLoadedAmpModels();
    handleParameterChanges();
    releaseRetiredObjects();
}

void EqAudioProcessor::handleParameterChanges()
{
    const StateLock::ScopedLockType lock (stateLock);
    if (ampSelectionChanged.exchange (false))
    {
        const bool amp1 = valueTreeState.getRawParameterValue (ParameterId::isAmp1)->load() >= 0.5f;
        const float gain = valueTreeState.getRawParameterValue (ParameterId::ampGain)->load();
        if (ampModelIndexFor (amp1, gain) != ampModelIndex.load())
            selectAmpModelKeepingAmpSmooth();
    }

    if (irSelectionChanged.exchange (false))
        followIrSelectionParameter();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EqAudioProcessor();
}
