// Hosts call the processor from threads of their own: state restores and reads, automation, rate
// changes, opening and closing instances, beside the audio thread and the message thread. Each
// case runs such work side by side for a while on the real message loop (the processor's timer
// runs) while an audio thread plays a loud input, then checks that every block sounded, that no
// block ever ran a resting model, and that the processor settles on what the host asked for.
// VANTREL_HOST_THREAD_SECONDS sets the time per case.
#include "HostThreads.h"
#include "ProcessorFixture.h"
#include "editor/EditorFixture.h"
#include "processor/PlainXmlReader.h"
#include "processor/StateDocument.h"
#include "processor/StateProperties.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
using namespace host_threads;

class HostThreadsTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        folderA = freshFolder ("host-threads-a");
        folderB = freshFolder ("host-threads-b");
        for (auto name : { "a.wav", "b.wav", "c.wav" })
        {
            writeWav (folderA.getChildFile (name), 1);
            writeWav (folderB.getChildFile (name), 1);
        }
        writeWav (folderA.getChildFile ("stereo.wav"), 2);

        // Six states that differ in amp, gain, cabinet and custom folder.
        struct Choice
        {
            bool amp1;
            float gain;
            int irSelection;
            juce::File customFile; // with the custom drop-down touched last
            bool customCleared;
        };
        const Choice choices[] = {
            { true, 3.0f, 1, {}, false },
            { false, 7.5f, 18, {}, false },
            { true, 5.5f, 3, folderA.getChildFile ("b.wav"), false },
            { false, 10.0f, 6, folderB.getChildFile ("a.wav"), false },
            { true, 1.0f, 9, folderA.getChildFile ("stereo.wav"), false }, // cannot play: factory 10
            { false, 4.5f, 2, {}, true },
        };
        juce::MemoryBlock base;
        processor().getStateInformation (base);
        for (const auto& choice : choices)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
            ASSERT_NE (xml, nullptr);
            const auto setParameter = [&xml] (const char* id, float value) {
                for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                    if (param->getStringAttribute ("id") == id)
                        param->setAttribute ("value", value);
            };
            setParameter ("is amp 1", choice.amp1 ? 1.0f : 0.0f);
            setParameter ("amp gain", choice.gain);
            setParameter ("ir selection", (float) choice.irSelection);
            setParameter ("reverb", 0.0f);
            const bool custom = choice.customFile != juce::File() || choice.customCleared;
            xml->setAttribute (StateProperty::lastTouchedDropdown, custom ? 0 : 1);
            xml->setAttribute (StateProperty::customIR, choice.customFile.getFullPathName());
            chunks.push_back (chunkOf (*xml));
        }
    }

    void TearDown() override
    {
        host.stop(); // threads still at work after an early failure go before the processor
        if (audio != nullptr)
            audio->stop();
        ProcessorFixture::TearDown();
    }

    // A preset chosen by name loads, its cabinet choice notifies a drop-down, which publishes:
    // each posts the next.
    static constexpr int messageRounds = 5;

    juce::File folderA, folderB;
    std::vector<juce::MemoryBlock> chunks;
    HostThreads host;
    std::unique_ptr<AudioThread> audio;

    // Prepared at 48 kHz, the audio thread plays and a host thread restores the six states in
    // turn, as fast as it can.
    void playAndRestore()
    {
        prepare (48000.0, 2, blockSize);
        audio = std::make_unique<AudioThread> (processor());
        host.start ([this] (int n) { restore (processor(), chunks[(size_t) n % chunks.size()]); });
    }

    // A host instance other than the fixture's, prepared and playing a few blocks of a click.
    static void playAFewBlocks (EqAudioProcessor& other, double sampleRate, int blocks)
    {
        prepare (other, sampleRate, 2, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            other.processBlock (buffer, midi);
        }
    }

    // Runs the message loop for the case's time, with `onMessageThread` between messages.
    static void runMessageLoopForTheCase (const std::function<void (int)>& onMessageThread = {})
    {
        const auto end = std::chrono::steady_clock::now()
                         + std::chrono::milliseconds ((int) (secondsPerCase() * 1000.0));
        for (int n = 0; std::chrono::steady_clock::now() < end; ++n)
        {
            test_support::runMessageLoop (2);
            if (onMessageThread)
                onMessageThread (n);
        }
    }

    // The host threads go first, then the audio thread. What the message thread was handed
    // meanwhile lands next: the player's choices that JUCE delivers asynchronously (a preset or a
    // drop-down item chosen by name) and what closed instances left to it. A choice still queued
    // would otherwise overtake the final restore of expectToSettle. Then what it played is checked.
    void stopAndCheck()
    {
        host.stop();
        audio->stop();
        EXPECT_TRUE (test_support::deliverPendingMessages (messageRounds));
        EXPECT_GT (host.steps.load(), 0);
        expectEveryBlockSounded (*audio);
    }

    static void expectEveryBlockSounded (const AudioThread& audio)
    {
        EXPECT_GT (audio.blocks.load(), 0);
        EXPECT_EQ (audio.restingModelBlocks.load(), 0) << "blocks that ran a resting model";
        EXPECT_EQ (audio.silentBlocks.load(), 0) << "silent blocks of a loud input";
        EXPECT_EQ (audio.nonFiniteBlocks.load(), 0);
    }

    // With the host threads gone, a last restore on the message thread (amp 2 at 10.0, a.wav of
    // the second folder): the audio path takes what it names, the drop-downs show it, and only
    // the models it plays stay awake.
    void expectToSettle()
    {
        constexpr int expectedModel = 19 + 18;
        const auto expectedCustomFile = folderB.getChildFile ("a.wav");
        restore (processor(), chunks[3]);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const int index = processor().findCustomImpulseResponsePath (expectedCustomFile.getFullPathName());
        ASSERT_GE (index, 0);
        EXPECT_TRUE (test_support::runMessageLoopUntil ([&] {
            runSignal (buffer, 1, 48000.0);
            return probe().playingAmpModel() == probe().ampModelsBuiltSoFar()[(size_t) expectedModel].get()
                   && probe().activeImpulseResponse() == processor().getCustomImpulseResponses()[(size_t) index]
                   && processor().customIrComboBox.getSelectedId() == index + 1 && probe().awakeAmpModelCount() <= 2;
        }));
        EXPECT_EQ (probe().ampModelIndex(), expectedModel);
        EXPECT_FALSE (probe().playingAmpModel()->isResting());
        EXPECT_EQ (processor().factoryIrComboBox.getSelectedId(), EqAudioProcessor::factoryImpulseResponseCount + 1);
        EXPECT_TRUE (processor().irEnabled.load());
    }
};

TEST_F (HostThreadsTest, RestoresInALoopOnAHostThread)
{
    playAndRestore();
    runMessageLoopForTheCase();
    stopAndCheck();
    expectToSettle();
}

TEST_F (HostThreadsTest, AutomationAndStateReadsBesideRestores)
{
    playAndRestore();
    host.start ([this] (int n) {
        // A host automating the model, the cabinet and the tone from its own thread.
        static const char* const ids[] = { "amp gain", "is amp 1", "ir selection", "eq1", "input gain", "amp gain" };
        auto* parameter = processor().valueTreeState.getParameter (ids[n % 6]);
        parameter->setValueNotifyingHost ((float) ((n * 37) % 101) / 100.0f);
    });
    std::atomic<int> unreadableStates { 0 };
    host.start ([this, &unreadableStates] (int) {
        juce::MemoryBlock chunk;
        processor().getStateInformation (chunk);
        if (StateDocument::parseChunk (chunk.getData(), (int) chunk.getSize()) == nullptr)
            ++unreadableStates;
    });
    runMessageLoopForTheCase();
    stopAndCheck();
    EXPECT_EQ (unreadableStates.load(), 0);
    expectToSettle();
}

TEST_F (HostThreadsTest, RateChangesBetweenBurstsOfAudioBesideRestores)
{
    playAndRestore();
    host.start ([this] (int n) {
        static constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
        {
            const std::lock_guard<std::mutex> lock (audio->callbackLock);
            processor().setRateAndBufferSizeDetails (rates[n % 3], blockSize);
            processor().prepareToPlay (rates[n % 3], blockSize);
        }
        // A burst of audio before the next change.
        const int until = audio->blocks.load() + 8;
        while (audio->blocks.load() < until)
            std::this_thread::yield();
    });
    runMessageLoopForTheCase();
    stopAndCheck();
    prepare (48000.0, 2, blockSize);
    expectToSettle();
}

TEST_F (HostThreadsTest, PresetsLoadStepAndSaveOnTheMessageThreadBesideRestores)
{
    playAndRestore();
    auto& presets = *processor().presetManager;
    runMessageLoopForTheCase ([&] (int n) {
        // As the preset panel does it: load, then the cabinet the preset names.
        switch (n % 5)
        {
            case 0: presets.loadNextPreset(); break;
            case 1: presets.loadPreviousPreset(); break;
            case 2: presets.savePreset ("Host threads " + juce::String (n % 3)); break;
            case 3: presets.loadPreset ("Host threads " + juce::String ((n + 1) % 3)); break;
            default: presets.deletePreset ("Host threads " + juce::String ((n + 2) % 3)); break;
        }
        processor().fadeInPending.store (true);
        processor().restoreImpulseResponseSelection();
    });
    stopAndCheck();
    expectToSettle();
}

TEST_F (HostThreadsTest, EditorInUseWhileAHostThreadRestores)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (processor().createEditorIfNeeded());
    auto* editor = dynamic_cast<EqAudioProcessorEditor*> (window.get());
    ASSERT_NE (editor, nullptr);
    auto& central = editor->centralComponents;

    playAndRestore();
    auto* ampGain = processor().valueTreeState.getParameter ("amp gain");
    runMessageLoopForTheCase ([&] (int n) {
        // The player at work: pages, the gain dial, both drop-downs, the arrows, the slots,
        // a picked file and the preset bar; and the host automating the gain from this thread.
        switch (n % 9)
        {
            case 0: central.bottomButtonClicked (n % 18 == 0 ? central.gainButton : central.irButton); break;
            case 1:
                central.bottomButtonClicked (central.gainButton);
                central.mainKnob.setValue (1.0 + 0.5 * (n % 19), juce::sendNotificationSync);
                break;
            case 2: central.factoryIrComboBox->setSelectedId (1 + n % 19, juce::sendNotificationSync); break;
            case 3:
                if (central.customIrComboBox->getNumItems() > 0)
                    central.customIrComboBox->setSelectedId (1 + n % central.customIrComboBox->getNumItems(),
                                                             juce::sendNotificationSync);
                break;
            case 4: (n % 18 == 4 ? central.nextIrButton : central.previousIrButton).onClick(); break;
            case 5: central.presetButtonClicked (*central.presetButtons[(n / 9) % 5]); break;
            case 6: central.customIrFileChosen ((n % 18 == 6 ? folderA : folderB).getChildFile ("c.wav")); break;
            case 7: central.presetPanel.selectPresetByName ("Rokk", false); break;
            default: ampGain->setValueNotifyingHost ((float) ((n * 7) % 19) / 18.0f); break;
        }
    });
    stopAndCheck();
    expectToSettle();
    window.reset();
}

TEST_F (HostThreadsTest, InstancesOpenAndCloseOnSeveralThreadsWhileOnePlays)
{
    playAndRestore();
    for (int t = 0; t < 3; ++t)
        host.start ([this, t] (int n) {
            // Built, restored (the custom choice with a cleared file notifies its drop-down),
            // played a little and closed, all on this thread, with its timer running on the
            // message thread meanwhile.
            auto other = std::make_unique<EqAudioProcessor>();
            restore (*other, chunks[(size_t) (n + t) % chunks.size()]);
            if ((n + t) % 2 == 0)
                playAFewBlocks (*other, 44100.0, 4);
            other.reset();
        });
    runMessageLoopForTheCase();
    stopAndCheck();
    EXPECT_GT (host.steps.load(), 3);
    expectToSettle();
}

TEST_F (HostThreadsTest, InstancesCloseOnHostThreadsRightAfterAParameterChange)
{
    prepare (48000.0, 2, blockSize);
    audio = std::make_unique<AudioThread> (processor());
    std::atomic<int> closed { 0 };
    for (int t = 0; t < 4; ++t)
        host.start ([t, &closed] (int n) {
            // Built, its parameter changed, and closed at once or after a few blocks, all on this
            // thread: the message thread may be bringing the change into the instance's tree, and
            // calling the tree's listeners, as it goes.
            auto other = std::make_unique<EqAudioProcessor>();
            if ((n + t) % 2 == 1)
                playAFewBlocks (*other, 48000.0, 3);
            setParameter (*other, "reverb", (float) (n % 10) / 10.0f);
            setParameter (*other, "ir selection", (float) (n % 18));
            other.reset();
            ++closed;
        });
    runMessageLoopForTheCase();
    stopAndCheck();
    RecordProperty ("instancesClosed", closed.load());
    std::cout << "[          ] " << closed.load() << " instances closed on host threads" << std::endl;
    expectToSettle();
}
} // namespace
