#include "amp_model/SharedModelLoader.h"

#include <algorithm>

namespace neural
{
SharedModelLoader::SharedModelLoader (std::vector<Job> jobList, unsigned threadCount)
    : jobs (std::move (jobList)), results (jobs.size()), remaining (jobs.size())
{
    threadCount = std::max (1u, threadCount);
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back ([this] { work(); });
}

SharedModelLoader::~SharedModelLoader()
{
    stopping.store (true, std::memory_order_release);
    for (auto& thread : threads)
        thread.join();
}

void SharedModelLoader::work()
{
    for (size_t i = next++; i < jobs.size(); i = next++)
    {
        if (stopping.load (std::memory_order_acquire))
            return;

        std::shared_ptr<const SharedModel> model;
        if (! jobs[i].key.empty())
        {
            try
            {
                model = SharedModel::get (jobs[i].key, jobs[i].describe);
            }
            catch (...)
            {
                // Left empty: the owner's own attempt reports the failure where it can.
            }
        }
        {
            const std::lock_guard<std::mutex> guard (resultsLock);
            results[i] = std::move (model);
        }
        remaining.fetch_sub (1, std::memory_order_acq_rel);
    }
}

std::shared_ptr<const SharedModel> SharedModelLoader::result (size_t i)
{
    const std::lock_guard<std::mutex> guard (resultsLock);
    return i < results.size() ? results[i] : nullptr;
}
} // namespace neural
