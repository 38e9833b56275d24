#pragma once

#include "processor/AmpModelCatalogue.h"
#include "processor/BoundedMessageManagerLock.h"
#include "processor/HandOffSlot.h"
#include "processor/LevelMeter.h"
#include "processor/MessageThreadObjects.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetManager.h"
#include "processor/StateLock.h"

#include "amp_model/DSP.h"
#include "amp_model/SharedModelLoader.h"
#include "dsp/DelayLine.h"
#include "dsp/EqualiserChain.h"
#include "dsp/ImpulseResponse.h"
#include "dsp/NoiseGate.h"
#include "dsp/RateConversionWrapper.h"
#include "dsp/SchroederReverb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EqAudioProcessorEditor;

// The audio processor of every deliverable: owns the parameter state, the amp models, the
// impulse responses, the effect chain and everything the editor shares with the audio thread.
//
// Threads. The audio thread runs processBlock and nothing else; it takes no lock and never
// waits. Everything else may come from any thread: hosts construct, destroy, prepare, save and
// restore on threads of their own, the message thread runs the timer, the editor and the preset
// service. All of that work on the catalogues (models awake and resting, the impulse-response
// lists, the entries in use, the rate they were built for) and on the state tree runs under
// stateLock, which the public functions that do such work take themselves; the editor holds it
// across each handler (a parameter that the handler's own work reads is set just before). No
// holder ever waits for the message thread: what the drop-downs and an open editor must show
// after work on another thread waits for their next timer tick.
// Automation and parameter changes may come from any thread, the audio thread included: they
// only raise flags. Code that a parameter's listeners run only tries the lock, since a restore
// holding it may be waiting for that parameter's own listener lock. Nothing calls into the host
// while holding the lock: a new latency, "amp smooth" and the parameters the editor sets are
// told once the calling thread's outermost hold ends (StateLock::whenReleased).
// Closing may happen on any thread too. The processor's own timer, not the parameter state's,
// brings parameter values into the tree, and the destructor waits for a tick under way, so
// nothing of the message thread's is still at work on the instance once it begins to free it.
class EqAudioProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    // The work buffers bound the longest piece the chain processes at once; longer host blocks
    // are processed in consecutive pieces.
    static constexpr int maxBlockSize = 8192;
    static constexpr int factoryImpulseResponseCount = 18;
    static constexpr double modelSampleRate = 48000.0;

    EqAudioProcessor();
    ~EqAudioProcessor() override;

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by this name; an empty name shows as a blank entry.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Serialises all work but the audio thread's (see above). Recursive.
    const StateLock& getStateLock() const noexcept { return stateLock; }

    // Sets a parameter (its own units) as an edit of the player's: the host hears of it at once,
    // or once the calling thread holds the state lock no more. A value it already has is not set.
    static void setParameterNotifyingHost (juce::AudioProcessorValueTreeState& state, juce::StringRef parameterId,
                                           float value);

    // The open editor, or none (message thread, under stateLock). Not getActiveEditor: that
    // takes JUCE's editor lock, which JUCE holds while createEditor takes stateLock.
    EqAudioProcessorEditor* getOpenEditor() const noexcept { return openEditor; }
    void editorClosing (const EqAudioProcessorEditor& editor);

    // Hand-off to the audio thread.
    void publishAmpModel (std::shared_ptr<neural::DSP> model);
    void publishImpulseResponse (std::shared_ptr<dsp::ImpulseResponse> impulseResponse);
    void releaseRetiredObjects();

    // Amp model catalogue. Both pick the model that "is amp 1" and "amp gain"
    // call for and crossfade into it from a captured gain. selectAmpModel is the player's
    // choice: it raises "amp smooth", so the host sees the crossfade. The processor's own
    // choices (restored states, automation) crossfade without writing "amp smooth", so a
    // restored state reads back as it was stored.
    void selectAmpModel();
    void selectAmpModelKeepingAmpSmooth();

    // Impulse-response catalogue.
    void rebuildFactoryImpulseResponses (double sampleRate);
    void rebuildCustomImpulseResponses (double sampleRate);
    juce::StringArray scanCustomImpulseResponseFolder (const juce::String& path);
    int findCustomImpulseResponsePath (const juce::String& path) const;
    void selectCustomImpulseResponse (int itemId, int customItemId);
    // The audio path gets the restored response at once; the drop-downs follow on the message
    // thread (at once when that is the caller).
    void restoreImpulseResponseSelection();
    // Message thread: puts what a restore on another thread chose onto the drop-downs.
    void showPendingImpulseResponseSelection();
    // Message thread: the player chose after such a restore. The drop-downs take the lists it
    // scanned, not its choice, which the player's own overrides.
    void showPendingImpulseResponseListsOnly();
    // The full path of the file under custom item index + 1 as the drop-down shows it (message
    // thread), or empty; a restore on another thread may hold another list already.
    juce::String shownCustomImpulseResponsePath (int index) const;
    // A response that can play: a file the WAV reader refused has no taps.
    static bool isUsableImpulseResponse (const dsp::ImpulseResponse* response);
    static bool compareFileNames (const juce::File& a, const juce::File& b);
    // The text between a path's last separator and its last dot (to the end when no dot
    // follows the first character of the name).
    static juce::String bareName (const juce::String& path);

    // The lists themselves: read them only while holding stateLock.
    const std::vector<std::shared_ptr<dsp::ImpulseResponse>>& getFactoryImpulseResponses() const { return factoryImpulseResponses; }
    const std::vector<std::shared_ptr<dsp::ImpulseResponse>>& getCustomImpulseResponses() const { return customImpulseResponses; }
    const juce::StringArray& getCustomImpulseResponsePaths() const { return customImpulseResponsePaths; }

    // Applies host or preset changes of "amp gain", "is amp 1" and "ir selection" that arrived
    // since the last call, so they take effect with the editor closed. Runs on a timer.
    void handleParameterChanges();

    // Stores the name of preset slot 1 to 5 here and in the state ("p1n" to "p5n"), so that it
    // travels with the host state; other slot numbers store nothing.
    void setPresetSlotName (int slot, const juce::String& name);

    float getInputLevel() const noexcept { return inputLevel.get(); }
    float getOutputLevel() const noexcept { return outputLevel.get(); }

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

private:
    StateLock stateLock;
    EqAudioProcessorEditor* openEditor = nullptr;

    // This processor's own copy of every catalogue entry. The shipped models rest (weights and
    // warmed-up state shared through sharedAmpModels, no run-time state) until they are chosen,
    // and rest again once nothing plays them.
    std::vector<std::shared_ptr<neural::DSP>> ampModels;
    std::vector<std::shared_ptr<const neural::SharedModel>> sharedAmpModels;
    // Builds the entries the process does not hold yet, behind the first model.
    std::unique_ptr<neural::SharedModelLoader> ampModelLoader;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> factoryImpulseResponses;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> factoryImpulseResponseSources;

    EqualiserChain equaliser;
    std::atomic<float>* eq1Value = nullptr;
    std::atomic<float>* eq2Value = nullptr;
    std::unique_ptr<SchroederReverb> reverbEngine;
    std::vector<std::unique_ptr<DelayLine>> delayLines;
    std::atomic<float>* delayMixValue = nullptr;

    HandOffSlot<neural::DSP> pendingAmpModel;
    std::shared_ptr<neural::DSP> activeAmpModel;
    std::shared_ptr<neural::DSP> previousAmpModel;
    // Keeps the model that previousAmpModel fades out (when activeAmpModel does not hold it) until
    // the fade ends, so that the audio thread never drops a model's last reference but the
    // list's: the publishing side drops it, and only then may the model rest (see
    // restUnplayedAmpModels).
    HandOffSlot<neural::DSP>::Held fadingAmpModelHold;
    std::shared_ptr<dsp::ImpulseResponse> activeImpulseResponse;
    HandOffSlot<dsp::ImpulseResponse> pendingImpulseResponse;

    // Built before the drop-downs that refer into it; released by the destructor.
    std::unique_ptr<MessageThreadObjects> messageThreadObjects;

    // How long a host thread that builds or closes an instance waits for the message thread.
    static constexpr int messageThreadWaitLimitMs = 2000;
    // The parameter state starts its timer before it has built its parameters: the message
    // thread is held until the timer is stopped again, at the start of the constructor's body.
    std::unique_ptr<BoundedMessageManagerLock> parameterStateBuildHold =
        std::make_unique<BoundedMessageManagerLock> (messageThreadWaitLimitMs);

public:
    std::array<juce::String, 5> presetSlotNames;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::ComboBox* activeIrComboBox;

private:
    std::atomic<int> ampModelIndex { 0 };
    juce::StringArray customImpulseResponsePaths;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> customImpulseResponseSources;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> customImpulseResponses;

public:
    // Message thread only (the restore hands them what to show), see MessageThreadObjects.
    juce::ComboBox& factoryIrComboBox;
    juce::ComboBox& customIrComboBox;
    juce::String currentMainKnobId { ParameterId::ampGain };
    bool firstPresetPanelOpen = true;
    // Written under stateLock, also by restores on host threads; atomic so that the editor may
    // read them while it paints.
    std::atomic<bool> presetPanelVisible { false };
    std::atomic<int> lastPresetButtonIndex { 0 };
    std::atomic<int> lastBottomButtonIndex { 0 };
    std::atomic<bool> fadeInPending { false };
    std::atomic<double> uiScale { 0.75 };
    // A scale restored on a host thread, applied by the open editor on the message thread (0: none).
    std::atomic<double> pendingEditorScale { 0.0 };
    std::atomic<bool> irEnabled { false };
    // A restored custom file that could not play, until the next choice (message thread, under
    // stateLock): an editor opened after the restore still names it.
    juce::String refusedImpulseResponseFile;

private:
    double currentSampleRate = 48000.0;

public:
    // Created in the constructor once the state tree has its first properties; declared after
    // valueTreeState so that it stops listening to the tree before the tree goes.
    std::unique_ptr<Service::PresetManager> presetManager;

private:
    // Audio-thread state; prepareToPlay changes it only while no block runs.
    std::array<double, maxBlockSize> monoBuffer {};
    std::array<double, maxBlockSize> modelBuffer {};
    std::array<double, maxBlockSize> previousModelBuffer {};
    std::vector<double> irInputBuffer;

    juce::LinearSmoothedValue<float> inputGainSmoother { 1.0f };
    juce::LinearSmoothedValue<float> outputGainSmoother { 1.0f };
    juce::LinearSmoothedValue<float> eq1Smoother { 0.0f };
    juce::LinearSmoothedValue<float> eq2Smoother { 0.0f };

    std::uint32_t crossfadeCount = 0;
    std::uint32_t crossfadeLength = 0;
    bool selfCrossfadeSkipped = false;
    std::array<std::uint32_t, 2> fadeInCounters {};
    std::uint32_t fadeInLength = 0;

    RateConversionWrapper activeModelWrapper { modelSampleRate };
    RateConversionWrapper previousModelWrapper { modelSampleRate };

    LevelMeter inputLevel;
    LevelMeter outputLevel;

    dsp::noise_gate::Trigger gateTrigger;
    dsp::noise_gate::Gain gateGain;

    struct CrossfadeFilter
    {
        float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    };
    CrossfadeFilter crossfadeFilter;

    std::vector<float> reverbRingLeft;
    std::vector<float> reverbRingRight;
    int reverbReadIndex = 0;
    int reverbWriteIndex = 0;

    int smootherRampLength = 0;
    int meterRampLength = 0;
    float crossfadeFilterK = 0.0f;
    int lastDelaySamples = 0;

    // Current parameter values, read lock-free on the audio thread.
    std::atomic<float>* inputGainValue = nullptr;
    std::atomic<float>* noiseGateValue = nullptr;
    std::atomic<float>* ampSmoothValue = nullptr;
    std::atomic<float>* reverbValue = nullptr;
    std::atomic<float>* outputGainValue = nullptr;
    juce::RangedAudioParameter* ampSmoothParameter = nullptr;

    // The list entry last handed to the audio thread, so that a new rate can hand over its
    // rebuilt counterpart (-1: none of that list).
    int factoryImpulseResponseInUse = -1;
    int customImpulseResponseInUse = -1;

    // What the two drop-downs are to show after a scan or a restore. Decided on the restoring
    // thread, put on the widgets on the message thread only.
    struct IrDropDownView
    {
        static constexpr int keep = 0;
        static constexpr int lastItem = -1; // the "Off" item, whatever the list's length

        struct Selection
        {
            int id = keep;
            bool notify = false; // with an asynchronous change notification
        };

        bool customItemsChanged = false;
        juce::StringArray customItems; // bare names, without "Off"
        juce::StringArray customPaths; // the files behind them
        Selection factory;
        Selection custom;
        bool choiceMade = false; // a restore chose the cabinet: the editor's message follows it
        bool customActive = false;
        juce::String refusedFile; // full path of a restored custom file that cannot play
    };
    IrDropDownView pendingIrDropDownView;
    bool irDropDownViewPending = false;
    juce::StringArray shownCustomImpulseResponsePaths;

    // Set by parameter callbacks (any thread), consumed on the message thread.
    std::atomic<bool> ampSelectionChanged { false };
    std::atomic<bool> irSelectionChanged { false };
    // Some parameter changed since its value was last brought into the tree.
    std::atomic<bool> parameterValuesChanged { false };
    // No callback of the parameter state's own timer is under way or to come.
    std::atomic<bool> parameterStateTimerStopped { false };

    // A crossfade asked for by the processor itself rather than through "amp smooth".
    std::atomic<bool> crossfadeRequested { false };

    // Construction steps.
    void loadAmpModels();
    // Makes entry `slot` present when it can be (waiting for its build if it is
    // under way); an entry whose model is missing or rejected stays empty.
    void ensureAmpModel (int slot);
    void collectLoadedAmpModels();
    // Every entry built (tests and benchmarks).
    void loadRemainingAmpModels();
    std::shared_ptr<neural::DSP> wakeAmpModel (int slot);
    void restUnplayedAmpModels();
    void triggerAmpSmoothing();
    void selectAmpModelFromParameters (bool raiseAmpSmooth);
    void loadFactoryImpulseResponses();
    void loadFactoryImpulseResponse (int index, double sampleRate);
    void fillFactoryIrComboBox();
    static std::shared_ptr<dsp::ImpulseResponse> makeImpulseResponse (const dsp::ImpulseResponse& source, double sampleRate);
    static void prepareImpulseResponseForPlaying (dsp::ImpulseResponse& response);
    void restUnplayedImpulseResponses();
    static std::shared_ptr<dsp::ImpulseResponse> loadImpulseResponse (const juce::String& path, double sampleRate);
    void publishFactoryImpulseResponseSelection (int selection);
    void rebuildImpulseResponsesForRate (bool rateChanged);
    void followIrSelectionParameter();
    void showOnIrDropDowns (IrDropDownView view);
    void applyIrDropDownView (const IrDropDownView& view);

    // Audio thread.
    struct DelaySettings
    {
        bool run = false;
        double tempo = 0.0;
    };
    DelaySettings readDelaySettings() const noexcept;
    void processPiece (float* const* channels, int numChannels, int numSamples, DelaySettings delay) noexcept;
    bool runGateDetector (int numSamples) noexcept;
    void writeBackModelOutput (float* const* channels, int numChannels, int numSamples, bool gateOn) noexcept;
    void applyGain (juce::LinearSmoothedValue<float>& smoother, float target, float* const* channels,
                    int numChannels, int numSamples) noexcept;
    void renderModel (neural::DSP& model, RateConversionWrapper& wrapper, double* input, double* output,
                      int numSamples) noexcept;
    void runModelStage (int numSamples) noexcept;
    void endCrossfade() noexcept;
    void runImpulseResponse (float* const* channels, int numChannels, int numSamples) noexcept;
    void runEqualiser (float* const* channels, int numChannels, int numSamples) noexcept;
    void runReverb (float* const* channels, int numChannels, int numSamples) noexcept;
    void runDelay (float* const* channels, int numChannels, int numSamples, DelaySettings delay) noexcept;
    void applyFadeIn (float* const* channels, int numChannels, int numSamples) noexcept;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback();
    // The parameter state's timer brings parameter values into the tree on the message thread,
    // and it would go on doing so while a host thread destroys the instance: stopTimer does not
    // wait for a callback under way. The processor's own timer does that work instead.
    juce::Timer& parameterStateTimer() noexcept;
    void forEachParameterId (const std::function<void (const juce::String&)>& use) const;

    friend struct ProcessorProbe; // tests and benchmarks, tests/support/ProcessorProbe.h

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessor)
};
