/*
 * Keeps one SharedModel per key in a process-wide store of weak pointers, so a model is built once
 * while anyone holds it and built again after every holder lets go. While one caller of get builds
 * a key, other callers for that key wait on the condition variable. A SharedModel keeps either a
 * warm template to copy or the description to rebuild and warm up on each makeModel.
 */
#include "amp_model/SharedModel.h"

#include "amp_model/ModelFactory.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace neural
{
namespace
{
struct Store
{
    struct Slot
    {
        std::weak_ptr<const SharedModel> model;
        bool building = false;
    };

    std::mutex lock;
    std::condition_variable built;
    std::unordered_map<std::string, Slot> slots;
};

Store& store()
{
    static Store instance;
    return instance;
}
} // namespace

SharedModel::SharedModel (const ModelDescription& description)
{
    auto model = createAmpModel (description);
    // If the model can capture its warm state it becomes the template; otherwise a copy of the
    // description is kept.
    if (model->captureWarmState())
        warmTemplate = std::move (model);
    else
        record = std::make_unique<ModelDescription> (description);
}

std::unique_ptr<DSP> SharedModel::makeModel() const
{
    if (record != nullptr)
        return createAmpModel (*record);
    return warmTemplate->makeRestingCopy();
}

std::shared_ptr<const SharedModel> SharedModel::find (const std::string& key)
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto found = s.slots.find (key);
    return found == s.slots.end() ? nullptr : found->second.model.lock();
}

std::shared_ptr<const SharedModel> SharedModel::get (const std::string& key, const std::function<ModelDescription()>& describe)
{
    auto& s = store();
    {
        std::unique_lock<std::mutex> guard (s.lock);
        for (;;)
        {
            // operator[] adds an empty slot for a new key; slots stay in the map after their model
            // expires.
            auto& slot = s.slots[key];
            if (auto model = slot.model.lock())
                return model;
            if (! slot.building)
            {
                slot.building = true;
                break;
            }
            // Checks the slot again after each wake-up. If the builder failed, the slot is empty
            // and not building, so a waiter takes over the build.
            s.built.wait (guard);
        }
    }

    // Built outside the lock: other keys are built side by side meanwhile.
    std::shared_ptr<const SharedModel> model;
    std::exception_ptr failure;
    try
    {
        model = std::make_shared<const SharedModel> (describe());
    }
    catch (...)
    {
        failure = std::current_exception();
    }

    {
        const std::lock_guard<std::mutex> guard (s.lock);
        auto& slot = s.slots[key];
        // On failure this stores an empty pointer, so the next get tries again.
        slot.model = model;
        slot.building = false;
    }
    // Wakes every waiter after the lock is released; each waiter then checks its own key.
    s.built.notify_all();

    if (failure != nullptr)
        std::rethrow_exception (failure);
    return model;
}
} // namespace neural
