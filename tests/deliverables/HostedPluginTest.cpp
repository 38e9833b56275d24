// Loads the built Vantrel.vst3 from disk through JUCE's VST3 host, the way a DAW does,
// and checks what a host sees: identity, parameter list, audio at every common
// rate, layout and block length, automation of "amp gain" and the state chunk.

#include "support/GuitarSignal.h"
#include "support/RunMessageLoop.h"
#include "support/ScratchUserFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>

// Last: Xlib's macros must not reach the JUCE headers.
#include "support/BareDisplay.h"

namespace
{
const juce::String pluginPath { VANTREL_VST3_PATH };

std::unique_ptr<juce::PluginDescription> describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, pluginPath);

    if (types.size() != 1)
        return {};

    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    auto description = describePlugin();

    if (description == nullptr)
        return {};

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

// How long a test keeps waiting for the plug-in to get somewhere: the shared limit, which only a
// hang reaches.
bool withinPatience (std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds (test_support::messageLoopLimitMilliseconds);
}

// The plug-in turns automation into model and cabinet switches on its message thread, from a
// timer; tests play audio until they hear or read the outcome, and run the host's message loop
// between bursts. On Windows a plug-in's message thread is the host's, so its timers run from
// that loop, as they do in a DAW's user-interface thread; elsewhere the plug-in has its own.
void letPluginCatchUp()
{
    EXPECT_TRUE (test_support::deliverPendingMessages()) << "the message loop did not come round";
}

struct Layout
{
    juce::AudioChannelSet set;
    int channels;
};

void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, const Layout& layout)
{
    plugin.releaseResources();

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.set);
    buses.outputBuses.add (layout.set);
    ASSERT_TRUE (plugin.setBusesLayout (buses));

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

// Runs `input` through the plug-in in blocks of `blockSize`, every channel fed the same signal.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input,
                                 int channels, int blockSize)
{
    const auto total = (int) input.size();
    juce::AudioBuffer<float> out (channels, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        block.setSize (channels, n, false, false, true);

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input.data() + start, n);

        plugin.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }

    return out;
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    const auto* data = buffer.getReadPointer (channel, start);

    for (int i = 0; i < length; ++i)
        sum += (double) data[i] * data[i];

    return std::sqrt (sum / length);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

// Relative RMS difference of two equally long stretches of channel 0.
double relativeDifference (const juce::AudioBuffer<float>& a, int startA,
                           const juce::AudioBuffer<float>& b, int startB, int length)
{
    double diff = 0.0, ref = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double x = a.getSample (0, startA + i), y = b.getSample (0, startB + i);
        diff += (x - y) * (x - y);
        ref += x * x;
    }

    return std::sqrt (diff / std::max (ref, 1e-30));
}
} // namespace

TEST (HostedVantrel, DescribesItselfAsAStereoEffectFromOrvelixDsp)
{
    const auto description = describePlugin();
    ASSERT_NE (description, nullptr) << "no plug-in found in " << pluginPath;

    EXPECT_EQ (description->name, "Vantrel");
    EXPECT_EQ (description->manufacturerName, "Orvelix DSP");
    EXPECT_EQ (description->version, "1.2.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Vantrel");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const std::tuple<juce::AudioChannelSet, juce::AudioChannelSet, bool> layouts[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
    };

    for (const auto& [in, out, accepted] : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (in);
        buses.outputBuses.add (out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (buses), accepted)
            << in.getDescription() << " to " << out.getDescription();
    }
}

TEST (HostedVantrel, ItsOneProgramHasAName)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // One program publishes no program-change parameter, so the host's program calls stay
    // empty; the program list is read where hosts and validators read it, from the unit info.
    struct ProgramNames : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IUnitInfo* units = nullptr;
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
                || units == nullptr)
                return;
            found = true;
            lists = units->getProgramListCount();
            Steinberg::Vst::ProgramListInfo list {};
            if (lists > 0 && units->getProgramListInfo (0, list) == Steinberg::kResultOk)
            {
                for (Steinberg::int32 k = 0; k < list.programCount; ++k)
                {
                    Steinberg::Vst::String128 name {};
                    units->getProgramName (list.id, k, name);
                    names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }
            units->release();
        }

        bool found = false;
        Steinberg::int32 lists = 0;
        juce::StringArray names;
    } programs;
    plugin->getExtensions (programs);

    ASSERT_TRUE (programs.found);
    EXPECT_EQ (programs.lists, 1);
    EXPECT_EQ (programs.names, juce::StringArray ({ "Default" }));
}

TEST (HostedVantrel, ListsItsThirtyOneParametersInOrderThenBypass)
{
    struct Expected
    {
        const char* name;
        float min, max, defaultValue;
        int numSteps; // 0: continuous as far as the host can tell
    };

    // VST3 hosts see steps only on the on/off parameters: JUCE reports float and
    // integer parameters as continuous and snaps the values inside the plug-in.
    static const Expected table[] = {
        { "Input Gain", -20, 20, 0, 0 },
        { "Output Gain", -20, 20, 0, 0 },
        { "eq2", -6, 6, 0.9000001f, 0 },
        { "eq1", -6, 6, 1.4000001f, 0 },
        { "Reverb", 0, 1, 0.26f, 0 },
        { "Delay Mix", 0, 1, 0, 0 },
        { "Delay Feedback", 0, 1, 0.3f, 0 },
        { "Delay Timing", 0, 16, 10, 0 },
        { "Amp Gain", 1, 10, 7, 0 },
        { "Boost Amp Gain", 1, 10, 1, 0 },
        { "is amp 1", 0, 1, 1, 2 },
        { "is eq 1", 0, 1, 1, 2 },
        { "is fx 1", 0, 1, 0, 2 },
        { "Amp Smooth", 0, 1, 0, 2 },
        { "IR Selection", 0, 18, 3, 0 },
        { "Custom IR Selection", 1, 100, 1, 0 },
        { "Model Index", 0, 100, 0, 0 },
        { "Noise Gate", -100, 0, -72.4f, 0 },
        { "P1 State", 0, 1, 1, 2 },
        { "P2 State", 0, 1, 0, 2 },
        { "P3 State", 0, 1, 0, 2 },
        { "P4 State", 0, 1, 0, 2 },
        { "P5 State", 0, 1, 0, 2 },
        { "Gain State", 0, 1, 0, 2 },
        { "Gate State", 0, 1, 0, 2 },
        { "EQ State", 0, 1, 0, 2 },
        { "IR Visibility", 0, 1, 0, 2 },
        { "Reverb State", 0, 1, 0, 2 },
        { "Delay State", 0, 1, 0, 2 },
        { "FX State", 0, 1, 0, 2 },
        { "Back State", 0, 1, 0, 2 },
    };
    static_assert (std::size (table) == 31);

    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 32);

    for (int i = 0; i < 31; ++i)
    {
        const auto& expected = table[i];
        const auto* parameter = parameters[i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (parameter->getName (64), expected.name);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_NEAR (parameter->getDefaultValue(),
                     (expected.defaultValue - expected.min) / (expected.max - expected.min), 1e-5f);
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1e-6f);

        if (expected.numSteps != 0)
            EXPECT_EQ (parameter->getNumSteps(), expected.numSteps);
        else
            EXPECT_FALSE (parameter->isDiscrete());
    }

    EXPECT_EQ (parameters[31]->getName (64), "Bypass");
}

TEST (HostedVantrel, ProcessesGuitarAtEveryRateLayoutAndBlockLength)
{
    // Playing must be audible (above -60 dBFS RMS) and stand at least 20 dB above what
    // the plug-in puts out between takes.
    constexpr double audibleAboveIdle = 10.0;
    constexpr double outputFloor = 1e-3;

    auto plugin = loadPlugin (44100.0, 1024);
    ASSERT_NE (plugin, nullptr);

    const Layout layouts[] = { { juce::AudioChannelSet::mono(), 1 }, { juce::AudioChannelSet::stereo(), 2 } };

    for (const double sampleRate : { 44100.0, 48000.0 })
        for (const auto& layout : layouts)
            for (const int blockSize : { 32, 128, 441, 1024 })
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (layout.channels)
                              + " channel(s), blocks of " + juce::String (blockSize));

                prepare (*plugin, sampleRate, blockSize, layout);
                const auto oneSecond = (int) sampleRate;
                const auto idle = render (*plugin, std::vector<float> ((std::size_t) oneSecond), layout.channels, blockSize);
                const auto input = test_support::makeGuitarPhrase (sampleRate, 3 * oneSecond);
                const auto out = render (*plugin, input, layout.channels, blockSize);

                ASSERT_TRUE (allFinite (idle));
                ASSERT_TRUE (allFinite (out));

                for (int c = 0; c < layout.channels; ++c)
                {
                    const auto idleLevel = rms (idle, c, oneSecond / 2, oneSecond / 2);
                    const auto level = rms (out, c, 2 * oneSecond, oneSecond);
                    EXPECT_GT (level, audibleAboveIdle * idleLevel) << "channel " << c << " does not carry the guitar";
                    EXPECT_GT (level, outputFloor) << "channel " << c << " is silent";
                    EXPECT_LT (level, 4.0) << "channel " << c;
                }
            }
}

TEST (HostedVantrel, OutputFollowsAmpGainAutomation)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    auto plugin = loadPlugin (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);

    auto* ampGain = findParameter (*plugin, "Amp Gain");
    auto* reverb = findParameter (*plugin, "Reverb");
    ASSERT_NE (ampGain, nullptr);
    ASSERT_NE (reverb, nullptr);

    // Without reverb the chain has no long memory: a repeated phrase gives a repeated
    // output, so any difference between two repeats comes from the amp model.
    reverb->setValueNotifyingHost (0.0f);
    prepare (*plugin, sampleRate, blockSize, { juce::AudioChannelSet::stereo(), 2 });

    const auto phrase = test_support::makeGuitarPhrase (sampleRate, (int) (1.5 * sampleRate));
    const auto length = (int) phrase.size();

    render (*plugin, phrase, 2, blockSize); // takes the reverb change and the first model
    letPluginCatchUp();
    render (*plugin, phrase, 2, blockSize);
    const auto before = render (*plugin, phrase, 2, blockSize);
    const auto repeat = render (*plugin, phrase, 2, blockSize);
    const auto unchanged = relativeDifference (before, 0, repeat, 0, length);
    EXPECT_LT (unchanged, 1e-3);

    const auto newGain = (2.0f - 1.0f) / 9.0f; // 2.0 on the 1 to 10 range
    ampGain->setValueNotifyingHost (newGain);

    // The first repeat carries the new value to the plug-in; the model switch and its
    // crossfade follow. Later repeats must sound like the new model.
    double changed = 0.0;
    for (const auto start = std::chrono::steady_clock::now(); changed < 0.1 && withinPatience (start);)
    {
        letPluginCatchUp();
        const auto after = render (*plugin, phrase, 2, blockSize);
        ASSERT_TRUE (allFinite (after));
        changed = relativeDifference (before, 0, after, 0, length);
    }

    EXPECT_GT (changed, 0.1);
    EXPECT_GT (changed, 100.0 * unchanged);
    EXPECT_NEAR (ampGain->getValue(), newGain, 1e-6f);
}

namespace
{
// Runs f with the plug-in's VST3 side, which is only valid during the visit.
template <typename F>
void withVst3Client (juce::AudioPluginInstance& plugin, F&& f)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (F& function) : fn (function) {}
        void visitVST3Client (const VST3Client& client) override { fn (client); }
        F& fn;
    } visitor { f };
    plugin.getExtensions (visitor);
}

// The latency as a host asks for it, through the plug-in's audio-processor interface (-1: none).
int reportedLatency (juce::AudioPluginInstance& plugin)
{
    int latency = -1;
    withVst3Client (plugin, [&latency] (const juce::ExtensionsVisitor::VST3Client& client) {
        auto* component = client.getIComponentPtr();
        Steinberg::Vst::IAudioProcessor* audio = nullptr;
        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&audio)) != Steinberg::kResultOk
            || audio == nullptr)
            return;
        latency = (int) audio->getLatencySamples();
        audio->release();
    });
    return latency;
}
} // namespace

TEST (HostedVantrel, ReportsTheRateConversionLatencyAndKeepsPlayingWhenItChanges)
{
    constexpr int blockSize = 512;
    const Layout stereo { juce::AudioChannelSet::stereo(), 2 };

    for (const double setupRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (setupRate) + " Hz at setup");
        auto plugin = loadPlugin (setupRate, blockSize);
        ASSERT_NE (plugin, nullptr);

        // After each step: the latency read through the interface, the host's own record of it
        // updated (the plug-in's restart request arrives through the message loop), and the
        // plug-in still playing.
        const auto check = [&] (double rate, const char* step) {
            SCOPED_TRACE (step);
            const int latency = reportedLatency (*plugin);
            EXPECT_TRUE (test_support::runMessageLoopUntil ([&] { return plugin->getLatencySamples() == latency; }))
                << plugin->getLatencySamples() << " recorded, " << latency << " reported";

            const auto out = render (*plugin, test_support::makeGuitarPhrase (rate, (int) rate), 2, blockSize);
            EXPECT_TRUE (allFinite (out));
            EXPECT_GT (rms (out, 0, out.getNumSamples() / 2, out.getNumSamples() / 2), 1e-3);
            return latency;
        };

        prepare (*plugin, setupRate, blockSize, stereo);
        const int atSetup = check (setupRate, "set up");
        // A few dozen samples, under a millisecond at these rates.
        EXPECT_GT (atSetup, 0);
        EXPECT_LT (atSetup, setupRate / 1000.0);

        prepare (*plugin, 48000.0, blockSize, stereo);
        EXPECT_EQ (check (48000.0, "at the model's rate"), 0);

        const double otherRate = setupRate == 44100.0 ? 96000.0 : 44100.0;
        prepare (*plugin, otherRate, blockSize, stereo);
        const int atOtherRate = check (otherRate, "at the other rate");
        EXPECT_GT (atOtherRate, 0);
        EXPECT_NE (atOtherRate, atSetup);

        prepare (*plugin, setupRate, blockSize, stereo);
        EXPECT_EQ (check (setupRate, "back at the setup rate"), atSetup);

        // Neither a restored state nor a loaded preset file changes the rate or the latency.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        ASSERT_NE (findParameter (*plugin, "Reverb"), nullptr);
        findParameter (*plugin, "Reverb")->setValueNotifyingHost (0.8f);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (check (setupRate, "state restored"), atSetup);

        juce::MemoryBlock preset;
        withVst3Client (*plugin, [&preset] (const juce::ExtensionsVisitor::VST3Client& client) { preset = client.getPreset(); });
        ASSERT_GT (preset.getSize(), 0u);
        findParameter (*plugin, "Reverb")->setValueNotifyingHost (0.8f);
        bool loaded = false;
        withVst3Client (*plugin, [&] (const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset (preset); });
        EXPECT_TRUE (loaded);
        EXPECT_EQ (check (setupRate, "preset file loaded"), atSetup);
        EXPECT_NEAR (findParameter (*plugin, "Reverb")->getValue(), 0.26f, 1e-6f);
    }
}

namespace
{
// The processor's own chunk inside the host's state: magic "VC2!", 32-bit length L,
// L bytes of XML, one zero byte.
juce::String findProcessorChunkXml (const juce::MemoryBlock& hostState)
{
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr || hostXml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (hostXml->getChildByName ("IComponent")->getAllSubText());

    const auto* bytes = static_cast<const char*> (component.getData());
    const auto size = component.getSize();

    for (size_t at = 0; at + 8 < size; ++at)
    {
        if (std::memcmp (bytes + at, "VC2!", 4) != 0)
            continue;

        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        if (at + 8 + length < size && bytes[at + 8 + length] == 0)
            return juce::String::fromUTF8 (bytes + at + 8, (int) length);
    }

    return {};
}

bool crossfadeRunning (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::parseXML (findProcessorChunkXml (hostState));
    const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", "amp smooth") : nullptr;
    return param == nullptr || param->getDoubleAttribute ("value") >= 0.5;
}
} // namespace

TEST (HostedVantrel, StateChunkRoundTripsByteForByte)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    // The reverb's tail falls by 60 dB in about four seconds; different models or cabinets
    // differ by more than a tenth.
    constexpr double reverbDecaySeconds = 5.0;
    constexpr double playsAlike = 1e-2;
    auto plugin = loadPlugin (sampleRate, blockSize);
    auto reopened = loadPlugin (sampleRate, blockSize); // the same project opened again later
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reopened, nullptr);
    prepare (*plugin, sampleRate, blockSize, { juce::AudioChannelSet::stereo(), 2 });
    prepare (*reopened, sampleRate, blockSize, { juce::AudioChannelSet::stereo(), 2 });

    // A host saves while audio runs: every change the plug-in makes on its own (a model or cabinet
    // switch that its timer starts, and the switch's 0.2 s crossfade) must be over before the
    // state is taken. Over means "amp smooth" is off and the instance plays what its state names,
    // as an instance restored from that state plays it: a restore switches at once. Both play
    // silence first, long enough for the reverb to die away, then the same phrase; the state
    // must not have changed meanwhile.
    auto reference = loadPlugin (sampleRate, blockSize);
    ASSERT_NE (reference, nullptr);
    prepare (*reference, sampleRate, blockSize, { juce::AudioChannelSet::stereo(), 2 });
    const auto phrase = test_support::makeGuitarPhrase (sampleRate, (int) (0.25 * sampleRate));
    const auto silence = (int) (reverbDecaySeconds * sampleRate);
    auto probe = std::vector<float> ((size_t) silence, 0.0f);
    probe.insert (probe.end(), phrase.begin(), phrase.end());

    const auto playUntilSettled = [&] (juce::AudioPluginInstance& instance) {
        for (const auto start = std::chrono::steady_clock::now(); withinPatience (start);)
        {
            render (instance, phrase, 2, blockSize); // carries the host's values to the plug-in
            letPluginCatchUp();

            juce::MemoryBlock state;
            instance.getStateInformation (state);
            if (crossfadeRunning (state))
                continue;

            reference->setStateInformation (state.getData(), (int) state.getSize());
            const auto played = render (instance, probe, 2, blockSize);
            const auto expected = render (*reference, probe, 2, blockSize);
            juce::MemoryBlock after;
            instance.getStateInformation (after);
            const auto difference = relativeDifference (expected, silence, played, silence, (int) phrase.size());
            if (after == state && difference < playsAlike)
                return;
        }
        ADD_FAILURE() << "the plug-in does not settle on what its state names";
    };

    struct Change
    {
        const char* name;
        float saved, laterValue; // normalised
    };

    static const Change changes[] = {
        { "Input Gain", 0.75f, 0.25f },
        { "Reverb", 0.5f, 0.1f },
        { "is amp 1", 0.0f, 1.0f },
        { "IR Selection", 7.0f / 18.0f, 1.0f },
    };

    for (const auto& change : changes)
    {
        ASSERT_NE (findParameter (*plugin, change.name), nullptr) << change.name;
        findParameter (*plugin, change.name)->setValueNotifyingHost (change.saved);
    }

    playUntilSettled (*plugin);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    const auto xml = findProcessorChunkXml (saved);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Gravelund ")) << xml;
    EXPECT_FALSE (xml.containsChar ('\n'));
    EXPECT_TRUE (xml.contains ("version=\"1.2.0\""));

    for (const auto& change : changes)
        findParameter (*plugin, change.name)->setValueNotifyingHost (change.laterValue);

    playUntilSettled (*plugin);

    // Restored into the instance that saved it, and into a fresh one.
    for (auto* instance : { plugin.get(), reopened.get() })
    {
        SCOPED_TRACE (instance == plugin.get() ? "same instance" : "reopened");
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        playUntilSettled (*instance);

        for (const auto& change : changes)
            EXPECT_NEAR (findParameter (*instance, change.name)->getValue(), change.saved, 1e-6f) << change.name;

        juce::MemoryBlock restored;
        instance->getStateInformation (restored);
        EXPECT_TRUE (restored == saved) << findProcessorChunkXml (saved) << "\n"
                                        << findProcessorChunkXml (restored);
    }
}

namespace
{
// The host's state with the processor's XML replaced: the chunk's length field follows the text.
juce::MemoryBlock withProcessorChunkXml (const juce::MemoryBlock& hostState, const juce::String& newXml)
{
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr || hostXml->getChildByName ("IComponent") == nullptr)
        return {};
    auto* componentXml = hostXml->getChildByName ("IComponent");

    juce::MemoryBlock component;
    component.fromBase64Encoding (componentXml->getAllSubText());
    const auto oldXml = findProcessorChunkXml (hostState);
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto oldUtf8 = oldXml.toUTF8();
    const auto oldLength = std::strlen (oldUtf8.getAddress());

    for (size_t at = 0; at + 8 + oldLength < component.getSize(); ++at)
    {
        if (std::memcmp (bytes + at, "VC2!", 4) != 0
            || (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4) != oldLength)
            continue;

        juce::MemoryOutputStream out;
        out.write (bytes, at);
        out.write ("VC2!", 4);
        const auto newUtf8 = newXml.toUTF8();
        const auto newLength = std::strlen (newUtf8.getAddress());
        out.writeInt ((int) newLength);
        out.write (newUtf8.getAddress(), newLength);
        out.write (bytes + at + 8 + oldLength, component.getSize() - at - 8 - oldLength);

        componentXml->deleteAllTextElements();
        componentXml->addTextElement (out.getMemoryBlock().toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, result);
        return result;
    }
    return {};
}

juce::MemoryBlock stateWithScale (juce::AudioPluginInstance& plugin, const char* scale)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    auto xml = juce::parseXML (findProcessorChunkXml (state));
    if (xml == nullptr)
        return {};
    xml->setAttribute ("size", scale);
    return withProcessorChunkXml (state, xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

// The host's side of the plug-in's window, on the desktop so the plug-in's view gets attached.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (test_support::deliverPendingMessages());
    }
    return editor;
}

// JUCE 7.0.5's host-side window embedding answers a resize with a callback that holds the
// embedding by a plain pointer: deleting the host window while that callback waits in the
// queue crashes the host. Drain the queue first, as a host's event loop would between events.
void closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    editor = nullptr;
}

bool waitForSize (juce::Component& editor, int size)
{
    return test_support::runMessageLoopUntil ([&] { return editor.getWidth() == size && editor.getHeight() == size; });
}
} // namespace

TEST (HostedVantrel, EditorOpensAtItsSmallScaleAndFollowsARestoredScale)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    const auto large = stateWithScale (*plugin, "1.0");
    const auto small = stateWithScale (*plugin, "0.75");
    ASSERT_GT (large.getSize(), 0u);

    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (waitForSize (*editor, 735)) << editor->getBounds().toString();

    plugin->setStateInformation (large.getData(), (int) large.getSize());
    EXPECT_TRUE (waitForSize (*editor, 980)) << editor->getBounds().toString();

    plugin->setStateInformation (small.getData(), (int) small.getSize());
    EXPECT_TRUE (waitForSize (*editor, 735)) << editor->getBounds().toString();

    // Reopened, the editor keeps the scale the state gave it.
    plugin->setStateInformation (large.getData(), (int) large.getSize());
    closeEditor (editor);
    EXPECT_TRUE (test_support::deliverPendingMessages());
    editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (waitForSize (*editor, 980)) << editor->getBounds().toString();
}

TEST (HostedVantrel, EditorClosesAndReopensWhileAutomationRestoresAndAudioRun)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto plugin = loadPlugin (sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, sampleRate, blockSize, { juce::AudioChannelSet::stereo(), 2 });
    const juce::MemoryBlock states[] = { stateWithScale (*plugin, "1.0"), stateWithScale (*plugin, "0.75") };

    std::atomic<bool> running { true };
    std::atomic<bool> outputFinite { true };
    std::thread audio ([&] {
        const auto phrase = test_support::makeGuitarPhrase (sampleRate, blockSize * 16);
        while (running)
            if (! allFinite (render (*plugin, phrase, 2, blockSize)))
                outputFinite = false;
    });
    std::thread automation ([&] {
        const char* names[] = { "Amp Gain", "Input Gain", "Reverb", "IR Selection", "is amp 1" };
        for (int step = 0; running; ++step)
        {
            if (auto* parameter = findParameter (*plugin, names[step % 5]))
                parameter->setValueNotifyingHost ((float) ((step * 7) % 10) / 9.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        const auto& state = states[round % 2];
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (test_support::deliverPendingMessages());
        if (round % 3 == 0)
            plugin->setStateInformation (state.getData(), (int) state.getSize()); // a restore as the window closes
        closeEditor (editor);
        plugin->setStateInformation (states[(round + 1) % 2].getData(), (int) states[(round + 1) % 2].getSize());
        EXPECT_TRUE (test_support::deliverPendingMessages());
    }

    running = false;
    audio.join();
    automation.join();
    EXPECT_TRUE (outputFinite.load());

    // The last restore asked for the large scale.
    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (waitForSize (*editor, 980));
}

int main (int argc, char** argv)
{
    // The plug-in installs its factory presets in the user's documents: a scratch home.
    const auto root = test_support::useScratchUserFolders ("host-test");
    if (root == juce::File())
        return 2;

    const test_support::BareDisplayAtoms windowManagerAtoms;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    root.deleteRecursively();
    return result;
}
