// The catalogue of the embedded amp models and the choice among them (message thread).
#include "processor/AmpModelCatalogue.h"
#include "processor/PluginProcessor.h"

#include "amp_model/ModelFactory.h"

#include <BinaryData.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace
{
nlohmann::json toEngineJson (const juce::var& value)
{
    return nlohmann::json::parse (juce::JSON::toString (value, true, 15).toStdString());
}
} // namespace

void EqAudioProcessor::loadAmpModels()
{
    struct Entry
    {
        int amp;
        double gain;
        int slot;
    };
    std::vector<Entry> entries;
    for (int amp = 1; amp <= 2; ++amp)
        for (int step = 0; step < AmpModelCatalogue::modelsPerAmp; ++step)
        {
            const double gain = AmpModelCatalogue::lowestGain + step * (double) AmpModelCatalogue::gainStep;
            entries.push_back ({ amp, gain, ampModelIndexFor (amp == 1, (float) gain) });
        }
    ampModels.resize ((size_t) AmpModelCatalogue::modelCount);

    // The models are independent and each entry has its own slot, so they are built side by
    // side: a host waits for every construction, and some construct several processors. The
    // first failure is passed on once every worker has stopped.
    std::atomic<size_t> next { 0 };
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        for (size_t i = next++; i < entries.size(); i = next++)
        {
            try
            {
                loadAmpModel (entries[i].amp, entries[i].gain, entries[i].slot);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> lock (failureLock);
                if (failure == nullptr)
                    failure = std::current_exception();
                next = entries.size();
            }
        }
    };

    const auto helpers = std::min<unsigned> (3, std::max (1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();

    if (failure != nullptr)
        std::rethrow_exception (failure);
}

void EqAudioProcessor::loadAmpModel (int amp, double gain, int slot)
{
    const auto name = "AMP" + juce::String (amp) + "GAIN" + juce::String (gain, 1).replace (".", "_") + "_wav_json";

    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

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

    ampModels[(size_t) slot] = std::shared_ptr<neural::DSP> (createAmpModel (description));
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
    publishAmpModel (ampModels[(size_t) ampModelIndex.load()]);
}

void EqAudioProcessor::triggerAmpSmoothing()
{
    ampSmoothParameter->setValueNotifyingHost (1.0f);
}
