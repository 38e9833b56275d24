// The catalogue of the embedded amp models and the choice among them (under the state lock).
#include "processor/AmpModelCatalogue.h"
#include "processor/PluginProcessor.h"

#include "amp_model/ModelFactory.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A catalogue entry without a readable model: it stays empty.
struct MissingModel
{
};

nlohmann::json toEngineJson (const juce::var& value)
{
    return nlohmann::json::parse (juce::JSON::toString (value, true, 15).toStdString());
}

int ampOf (int slot)
{
    return slot < AmpModelCatalogue::modelsPerAmp ? 1 : 2;
}

double gainOf (int slot)
{
    return AmpModelCatalogue::lowestGain + (slot % AmpModelCatalogue::modelsPerAmp) * (double) AmpModelCatalogue::gainStep;
}

juce::String resourceName (int slot)
{
    return "AMP" + juce::String (ampOf (slot)) + "GAIN" + juce::String (gainOf (slot), 1).replace (".", "_") + "_wav_json";
}

// The name in the process-wide store. The resource's address tells apart the models of two
// builds of the plug-in that a host may have loaded into one process.
std::string sharedModelKey (int slot)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName (slot).toRawUTF8(), size);
    return resourceName (slot).toStdString() + "@" + std::to_string ((std::uintptr_t) data) + "+" + std::to_string (size);
}

// Reads the embedded model file of a catalogue entry; throws MissingModel when there is none.
ModelDescription describeAmpModel (int slot)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName (slot).toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        throw MissingModel {};

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        throw MissingModel {};

    ModelDescription description;
    for (const auto& member : object->getProperties())
    {
        const auto key = member.name.toString();
        const auto& value = member.value;
        if (key == "version")
            description.version = value.toString().toStdString();
        else if (key == "architecture")
            description.architecture = value.toString().toStdString();
        else if (key == "config")
            description.config = toEngineJson (value);
        else if (key == "metadata")
            description.metadata = toEngineJson (value);
        else if (key == "weights")
        {
            if (const auto* weights = value.getArray())
            {
                description.weights.reserve ((size_t) weights->size());
                for (const auto& w : *weights)
                    if (w.isDouble()) // whole numbers without point or exponent are not weights
                        description.weights.push_back ((float) (double) w);
            }
        }
        else if (key == "sample_rate")
            description.expectedSampleRate = (double) value;
    }
    return description;
}
} // namespace

void EqAudioProcessor::loadAmpModels()
{
    using namespace AmpModelCatalogue;
    ampModels.assign ((size_t) modelCount, nullptr);
    sharedAmpModels.assign ((size_t) modelCount, nullptr);

    // What the process already holds (another instance plays it) costs nothing to build.
    std::vector<neural::SharedModelLoader::Job> jobs ((size_t) modelCount);
    bool anyMissing = false;
    for (int slot = 0; slot < modelCount; ++slot)
    {
        auto key = sharedModelKey (slot);
        if (auto shared = neural::SharedModel::find (key))
        {
            sharedAmpModels[(size_t) slot] = shared;
            ampModels[(size_t) slot] = shared->makeModel();
        }
        else
        {
            jobs[(size_t) slot] = { std::move (key), [slot] { return describeAmpModel (slot); } };
            anyMissing = true;
        }
    }

    // The model the parameters name is built here; the others are built behind it, side by
    // side, so that a host waits for one model only.
    const bool amp1 = valueTreeState.getRawParameterValue (ParameterId::isAmp1)->load() >= 0.5f;
    const int first = ampModelIndexFor (amp1, valueTreeState.getRawParameterValue (ParameterId::ampGain)->load());
    jobs[(size_t) first] = {};
    if (anyMissing)
    {
        const auto helpers = std::min<unsigned> (3, std::max (1u, std::thread::hardware_concurrency()) - 1);
        ampModelLoader = std::make_unique<neural::SharedModelLoader> (std::move (jobs), helpers);
    }
    ensureAmpModel (first);
}

void EqAudioProcessor::ensureAmpModel (int slot)
{
    if (ampModels[(size_t) slot] != nullptr)
        return;

    auto shared = ampModelLoader != nullptr ? ampModelLoader->result ((size_t) slot) : nullptr;
    try
    {
        if (shared == nullptr)
            shared = neural::SharedModel::get (sharedModelKey (slot), [slot] { return describeAmpModel (slot); });
    }
    catch (const MissingModel&)
    {
        return;
    }
    sharedAmpModels[(size_t) slot] = shared;
    ampModels[(size_t) slot] = shared->makeModel();
}

void EqAudioProcessor::collectLoadedAmpModels()
{
    if (ampModelLoader == nullptr)
        return;

    const bool finished = ampModelLoader->finished();
    for (size_t slot = 0; slot < ampModels.size(); ++slot)
        if (ampModels[slot] == nullptr)
            if (auto shared = ampModelLoader->result (slot))
            {
                sharedAmpModels[slot] = shared;
                ampModels[slot] = shared->makeModel();
            }
    if (finished)
        ampModelLoader.reset();
}

void EqAudioProcessor::loadRemainingAmpModels()
{
    const StateLock::ScopedLockType lock (stateLock);
    for (int slot = 0; slot < AmpModelCatalogue::modelCount; ++slot)
        ensureAmpModel (slot);
    ampModelLoader.reset();
}

std::shared_ptr<neural::DSP> EqAudioProcessor::wakeAmpModel (int slot)
{
    try
    {
        ensureAmpModel (slot);
    }
    catch (...)
    {
        return nullptr; // a rejected model plays like a missing one: the current one stays
    }

    // Only a model nothing plays rests (restUnplayedAmpModels), so the audio thread holds none.
    auto& model = ampModels[(size_t) slot];
    if (model != nullptr && model->isResting())
        model->wake();
    return model;
}

void EqAudioProcessor::restUnplayedAmpModels()
{
    for (auto& model : ampModels)
    {
        // The list's reference alone: neither the audio thread nor a hand-off node holds it, and
        // only a new hand-off (made under the lock held here) could give the audio thread one.
        // The audio thread never drops the reference before last (fadingAmpModelHold): the node
        // that carried it came back through the retired list, so the audio thread's last block
        // on this model happened before this.
        if (model == nullptr || model->isResting() || model.use_count() != 1)
            continue;
        model->rest();
    }
}

void EqAudioProcessor::selectAmpModel()
{
    selectAmpModelFromParameters (true);
}

void EqAudioProcessor::selectAmpModelKeepingAmpSmooth()
{
    selectAmpModelFromParameters (false);
}

void EqAudioProcessor::selectAmpModelFromParameters (bool raiseAmpSmooth)
{
    const StateLock::ScopedLockType lock (stateLock);
    const bool amp1 = valueTreeState.getRawParameterValue (ParameterId::isAmp1)->load() >= 0.5f;
    const float gain = juce::jlimit (AmpModelCatalogue::lowestGain, AmpModelCatalogue::highestGain,
                                     valueTreeState.getRawParameterValue (ParameterId::ampGain)->load());
    const float fraction = gain - std::floor (gain);

    // Raised before publishing, so the block that takes the model also sees the request.
    if (fraction == 0.0f || fraction == AmpModelCatalogue::gainStep)
    {
        if (raiseAmpSmooth)
            triggerAmpSmoothing();
        else
            crossfadeRequested.store (true, std::memory_order_release);
    }

    ampModelIndex.store (ampModelIndexFor (amp1, gain));
    // Models the audio thread has let go of rest first, so a sweep through the gains keeps at
    // most the playing, the fading and the pending model awake, timer or not.
    releaseRetiredObjects();
    publishAmpModel (wakeAmpModel (ampModelIndex.load()));
}

void EqAudioProcessor::triggerAmpSmoothing()
{
    // The audio thread crossfades on the request, from the block that takes the model; the host
    // sees "amp smooth" raised once the state lock is released.
    crossfadeRequested.store (true, std::memory_order_release);
    stateLock.whenReleased ([parameter = ampSmoothParameter] { parameter->setValueNotifyingHost (1.0f); });
}
