#pragma once

#include "amp_model/SharedModel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace neural
{
// Gets shared models from the process-wide store on threads of its own, so that a player can
// start with the one model it needs while the others are built behind it. Results are taken on
// the owner's thread; destruction stops after the builds under way and waits for them.
class SharedModelLoader
{
public:
    struct Job
    {
        std::string key;
        std::function<ModelDescription()> describe;
    };

    // Starts a thread that runs the body; tests pass one that fails.
    using ThreadStarter = std::function<std::thread (std::function<void()> body)>;

    // Jobs with an empty key are skipped. At least one thread; the threads that could be started
    // share the jobs, and with none the loader has finished at once without results (the owner
    // builds what it needs itself). startThread defaults to a plain std::thread.
    SharedModelLoader (std::vector<Job> jobs, unsigned threadCount, ThreadStarter startThread = {});
    ~SharedModelLoader();

    SharedModelLoader (const SharedModelLoader&) = delete;
    SharedModelLoader& operator= (const SharedModelLoader&) = delete;

    // The model of job i once built, else nothing (not yet, or its build failed). Never waits.
    std::shared_ptr<const SharedModel> result (size_t i);
    bool finished() const { return remaining.load (std::memory_order_acquire) == 0; }

private:
    void work();

    std::vector<Job> jobs;
    std::vector<std::shared_ptr<const SharedModel>> results;
    std::mutex resultsLock;
    std::atomic<size_t> next { 0 };
    std::atomic<size_t> remaining { 0 };
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};
} // namespace neural
