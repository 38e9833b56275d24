#pragma once

#include "amp_model/DSP.h"
#include "amp_model/ModelDescription.h"

#include <functional>
#include <memory>
#include <string>

namespace neural
{
// What every player in the process shares of one model: built from its record once, warmed
// up, and never written afterwards. Players get models of their own from makeModel: resting
// copies that share the weights and the warmed-up state, where the architecture allows it
// (the shipped WaveNet models), otherwise full models built from the record.
class SharedModel
{
public:
    // Throws what createAmpModel throws for the record.
    explicit SharedModel (const ModelDescription& description);

    // Any thread.
    std::unique_ptr<DSP> makeModel() const;

    bool sharesWeights() const { return record == nullptr; }

    // The process-wide store, by name: the model under `key` while anyone holds it, built with
    // `describe` (on the calling thread) when nobody does. Any thread; two threads asking for
    // the same missing key build it once, the second waiting for the first. A build that
    // throws leaves the key missing and passes the exception to its caller.
    static std::shared_ptr<const SharedModel> get (const std::string& key, const std::function<ModelDescription()>& describe);
    // The model under `key` if someone holds it, else nothing; never builds or waits.
    static std::shared_ptr<const SharedModel> find (const std::string& key);

private:
    std::unique_ptr<DSP> warmTemplate;
    std::unique_ptr<ModelDescription> record; // kept only when the architecture cannot share
};
} // namespace neural
