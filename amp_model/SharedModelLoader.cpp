#include "amp_model/SharedModelLoader.h"

#include <algorithm>
#include <system_error>

namespace neural
{
SharedModelLoader::SharedModelLoader (std::vector<Job> jobList, unsigned threadCount, ThreadStarter startThread)
    : jobs (std::move (jobList)), results (jobs.size()), remaining (jobs.size())
{
    threadCount = std::max (1u, threadCount);
    // No growth once a thread runs: an exception leaving here with a joinable thread terminates.
    threads.reserve (threadCount);
    for (unsigned t = 0; t < threadCount; ++t)
    {
        try
        {
            if (startThread)
                threads.push_back (startThread ([this] { work(); }));
            else
                threads.emplace_back ([this] { work(); });
        }
        catch (const std::system_error&)
        {
            break; // the system has no thread to spare: the ones running share the jobs
        }
    }
    if (threads.empty())
        remaining.store (0, std::memory_order_release);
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
