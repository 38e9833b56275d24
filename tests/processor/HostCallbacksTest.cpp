// A host may take a lock of its own in the callbacks through which the processor tells it of a
// new latency or of a parameter it set, while a worker of the host's, holding that lock, saves
// the state. The processor tells the host nothing while it holds its state lock, so that worker
// never waits for the callback to return.
#include "ProcessorFixture.h"
#include "editor/EditorFixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// The host: in each callback that arrives while it is armed, a worker saves the state, and the
// callback waits for it.
class HostStandIn : public juce::AudioProcessorListener
{
public:
    explicit HostStandIn (EqAudioProcessor& p) : processor (p) { processor.addListener (this); }

    ~HostStandIn() override
    {
        processor.removeListener (this);
        for (auto& worker : workers)
            worker.join();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (armed.load())
            saveMeanwhile (processor.getParameters()[index]->getName (100));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (armed.load() && details.latencyChanged)
            saveMeanwhile ("latency");
    }

    std::atomic<bool> armed { false };
    juce::StringArray heard;
    // The callbacks in which the worker could not save the state.
    juce::StringArray blocked;

private:
    void saveMeanwhile (const juce::String& what)
    {
        heard.add (what);
        if (! blocked.isEmpty())
            return; // one is enough: a blocked worker only finishes once this callback returns

        auto saved = std::make_shared<std::promise<void>>();
        auto done = saved->get_future();
        workers.emplace_back ([this, saved] {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            saved->set_value();
        });
        if (done.wait_for (std::chrono::milliseconds (test_support::messageLoopLimitMilliseconds))
            != std::future_status::ready)
            blocked.add (what);
    }

    EqAudioProcessor& processor;
    std::list<std::thread> workers;
};

using HostCallbacks = EditorFixture;
} // namespace

TEST_F (HostCallbacks, ComeWithoutTheStateLockHeld)
{
    struct Case
    {
        const char* name;
        std::function<void (CentralComponents&)> action;
    };
    const Case cases[] = {
        { "a new rate", [this] (CentralComponents&) { processor->prepareToPlay (44100.0, 256); } },
        { "the gain dial", [] (CentralComponents& c) { c.mainKnob.setValue (5.5, juce::sendNotificationSync); } },
        { "another page", [] (CentralComponents& c) { c.bottomButtonClicked (c.gateButton); } },
        { "the other amp", [] (CentralComponents& c) { c.bottomButtonClicked (c.gainButton); } },
        { "a factory cabinet", [] (CentralComponents& c) { c.factoryIrComboBox->setSelectedId (7, juce::sendNotificationSync); } },
        { "a preset slot", [] (CentralComponents& c) { c.presetButtonClicked (c.p3Button); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        processor->prepareToPlay (48000.0, 256);
        openEditor();
        {
            HostStandIn host (*processor);
            host.armed.store (true);
            c.action (panel());
            host.armed.store (false);
            EXPECT_FALSE (host.heard.isEmpty());
            EXPECT_TRUE (host.blocked.isEmpty()) << host.blocked.joinIntoString (", ").toStdString();
            pump(); // what the action posted (a preset load) runs with the stand-in disarmed
        }
        TearDown();
    }
}
